/*
 * Drives small object trees on a headless host and checks which component hooks run, in what order
 * and in which frame. Recorder components append each hook to the shared g_calls, and Take()
 * empties it, so an expectation covers only what happened since the last Take(). Each test builds
 * its host before its first object, then moves time on with Step(), where Start, Update and the
 * deferred destroys run. The cloning tests copy a whole tree and check that its handles point into
 * the copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/draw_list.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/sprite.h"
#include "platform/headless/headless_host.h"

using engine::Handle;
using engine::HeadlessHost;
using engine::Object;

namespace {

// Shared by all recorders and drained by Take(). Hooks still write here while a test's host is
// torn down, after the last Take(), so SetUp() has to clear it for the next test.
std::vector<std::string> g_calls;

// Writes "<object>.<tag>:<Hook>" for every hook it gets.
struct Recorder : engine::Component {
    std::string tag = "A";
    // Name and tag are read at the moment of the hook, so a tag changed later affects only the
    // entries that follow.
    void Say(const char* hook) { g_calls.push_back(Name() + "." + tag + ":" + hook); }
    void Awake() override { Say("Awake"); }
    void OnEnable() override { Say("OnEnable"); }
    void Start() override { Say("Start"); }
    void Update() override { Say("Update"); }
    void OnDisable() override { Say("OnDisable"); }
    void OnDestroy() override { Say("OnDestroy"); }
    void OnApplicationQuit() override { Say("Quit"); }
};

Recorder* AddRecorder(Object* o, const char* tag) {
    auto* r = o->AddComponent<Recorder>();
    r->tag = tag;
    return r;
}

class LifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override { g_calls.clear(); }
    // No audio and no http: the hook order checked here depends on neither.
    HeadlessHost::Options Quiet() {
        HeadlessHost::Options o;
        o.audio = false;
        o.http = false;
        return o;
    }
    // Swapping with an empty vector both returns the log and resets it. A bare Take() is used to
    // throw away the entries of the setup.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(g_calls);
        return out;
    }
};

using Calls = std::vector<std::string>;

// Both Starts come before both Updates in the first frame, rather than Start and Update per
// component. The second frame has no Start left to run.
TEST_F(LifecycleTest, CreationRunsAwakeAndOnEnableAtOnceThenStartBeforeFirstUpdate) {
    HeadlessHost host(Quiet());
    Object* o = Object::Create("P");
    // The tag is set after AddComponent returns, so the first two calls carry
    // the default tag.
    AddRecorder(o, "A");
    AddRecorder(o, "B");
    EXPECT_EQ(Take(), (Calls{"P.A:Awake", "P.A:OnEnable", "P.A:Awake", "P.A:OnEnable"}));
    host.Step();
    EXPECT_EQ(Take(), (Calls{"P.A:Start", "P.B:Start", "P.A:Update", "P.B:Update"}));
    host.Step();
    EXPECT_EQ(Take(), (Calls{"P.A:Update", "P.B:Update"}));
}

TEST_F(LifecycleTest, InactiveParentDefersAwakeUntilActivationParentFirst) {
    HeadlessHost host(Quiet());
    Object* parent = Object::Create("P");
    // The parent goes inactive before any recorder is added, otherwise AddComponent would run
    // Awake and OnEnable at once.
    parent->SetActive(false);
    Object* child = Object::Create("C", parent);
    Object* hidden = Object::Create("H", child);
    hidden->SetActive(false);
    // Recorders are added child first, then parent. The parent-first order expected below can
    // therefore come only from the hierarchy, not from the order of adding.
    AddRecorder(child, "A")->tag = "A";
    AddRecorder(parent, "A")->tag = "A";
    AddRecorder(hidden, "A")->tag = "A";
    EXPECT_TRUE(Take().empty());
    // The child's own flag is still on; it counts as inactive only because its parent is off.
    EXPECT_FALSE(child->ActiveInHierarchy());

    parent->SetActive(true);
    // Pre-order, and the child that is inactive itself stays asleep.
    EXPECT_EQ(Take(), (Calls{"P.A:Awake", "P.A:OnEnable", "C.A:Awake", "C.A:OnEnable"}));

    // No frame has run since the activation, so both components are awake but their Start is still
    // owed. H was never enabled and so gets no OnDisable either.
    parent->SetActive(false);
    EXPECT_EQ(Take(), (Calls{"P.A:OnDisable", "C.A:OnDisable"}));
    host.Step();
    EXPECT_TRUE(Take().empty()) << "inactive components neither start nor update";

    parent->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"P.A:OnEnable", "C.A:OnEnable"})) << "Awake only once";
    // The Start owed from the first activation runs now, once, although a whole frame passed in
    // between while the tree was off.
    host.Step();
    EXPECT_EQ(Take(), (Calls{"P.A:Start", "C.A:Start", "P.A:Update", "C.A:Update"}))
        << "Update in the order last enabled";
}

TEST_F(LifecycleTest, DisablingAComponentSkipsUpdatesAndReenablingDoesNotStartAgain) {
    HeadlessHost host(Quiet());
    Object* o = Object::Create("P");
    Recorder* r = AddRecorder(o, "A");
    // This frame uses up Start, so a second Start after re-enabling would show in the list below.
    host.Step();
    Take();
    r->SetEnabled(false);
    // Runs while the component is disabled and must add nothing: the single Update expected below
    // belongs to the Step after re-enabling.
    host.Step();
    r->SetEnabled(true);
    host.Step();
    EXPECT_EQ(Take(), (Calls{"P.A:OnDisable", "P.A:OnEnable", "P.A:Update"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredAndRunsDisableThenDestroyOverTheSubtree) {
    HeadlessHost host(Quiet());
    Object* parent = Object::Create("P");
    Object* child = Object::Create("C", parent);
    AddRecorder(parent, "A");
    AddRecorder(child, "A");
    // Handles, unlike the raw pointers, can be asked after the destroy whether their target still
    // exists.
    Handle<Object> parentHandle = parent;
    Handle<Object> childHandle = child;
    Handle<Recorder> recorder = child->GetComponent<Recorder>();
    host.Step();
    Take();

    engine::Destroy(parent);
    EXPECT_TRUE(parentHandle) << "still there until the end of the frame";
    EXPECT_TRUE(Take().empty());
    // The doomed tree still gets this frame's Update. Then every OnDisable runs before the first
    // OnDestroy, with the parent ahead of the child in each pass.
    host.Step();
    EXPECT_EQ(Take(), (Calls{"P.A:Update", "C.A:Update", "P.A:OnDisable", "C.A:OnDisable",
                             "P.A:OnDestroy", "C.A:OnDestroy"}));
    EXPECT_FALSE(parentHandle);
    EXPECT_FALSE(childHandle);
    EXPECT_FALSE(recorder);
    EXPECT_EQ(recorder.Get(), nullptr);
    EXPECT_EQ(Object::FindInScene("P"), nullptr);
    engine::Destroy(parentHandle);  // destroying a gone object is harmless
    // Destroys take effect at the end of a frame, so a further frame has to pass before the call
    // above is shown to do no harm.
    host.Step();
}

TEST_F(LifecycleTest, DestroyingOneComponentLeavesTheObject) {
    HeadlessHost host(Quiet());
    Object* o = Object::Create("P");
    Recorder* a = AddRecorder(o, "A");
    AddRecorder(o, "B");
    Handle<Recorder> handle = a;
    host.Step();
    Take();
    // Only the component is passed, not its object. A still updates in the coming frame and is
    // then disabled and destroyed, while B gets no teardown hook.
    engine::Destroy(a);
    host.Step();
    EXPECT_EQ(Take(), (Calls{"P.A:Update", "P.B:Update", "P.A:OnDisable", "P.A:OnDestroy"}));
    EXPECT_FALSE(handle);
    EXPECT_EQ(o->ComponentCount(), 1u);
    // Both components have the same type, so the tag is what proves that the survivor is B.
    EXPECT_EQ(o->GetComponent<Recorder>()->tag, "B");
}

// The inner scope ends the host before the last Take(), which makes the teardown hooks visible as
// a separate list after Quit.
TEST_F(LifecycleTest, QuitRunsOnceForAwokenComponentsBeforeTeardown) {
    {
        HeadlessHost host(Quiet());
        Object* o = Object::Create("P");
        AddRecorder(o, "A");
        Object* sleeping = Object::Create("S");
        // This recorder never wakes, so it must appear neither in the quit list nor in the
        // teardown list.
        sleeping->SetActive(false);
        AddRecorder(sleeping, "A");
        Take();
        host.Quit();
        // The second call must not send the hook again; the list below holds one entry for both
        // calls.
        host.Quit();
        EXPECT_EQ(Take(), (Calls{"P.A:Quit"}));
    }
    EXPECT_EQ(Take(), (Calls{"P.A:OnDisable", "P.A:OnDestroy"}));
}

TEST_F(LifecycleTest, ObjectsCreatedDuringUpdateStartNextFrame) {
    struct Spawner : engine::Component {
        bool done = false;
        void Update() override {
            // Spawns once only. Without the flag every frame would create another N and the second
            // list would hold its hooks as well.
            if (!done) {
                done = true;
                AddRecorder(Object::Create("N"), "A");
            }
        }
    };
    HeadlessHost host(Quiet());
    Object::Create("S")->AddComponent<Spawner>();
    // N is created in the middle of this frame's Update pass. Awake and OnEnable run at once
    // inside AddRecorder, but Start and Update wait for the next Step.
    host.Step();
    EXPECT_EQ(Take(), (Calls{"N.A:Awake", "N.A:OnEnable"}));
    host.Step();
    EXPECT_EQ(Take(), (Calls{"N.A:Start", "N.A:Update"}));
}

TEST_F(LifecycleTest, SetParentMovesActivationAndKeepsWorldPlacement) {
    HeadlessHost host(Quiet());
    Object* off = Object::Create("Off");
    off->SetActive(false);
    off->SetLocalPosition({1, 2, 0});
    off->SetLocalScale({2, 2});
    Object* o = Object::Create("O");
    o->SetLocalPosition({3, 4, 0});
    AddRecorder(o, "A");
    Take();
    // By default the world placement is kept and the local one recomputed: x is (3 - 1) / 2 = 1,
    // and the local scale halves to cancel the parent's 2, leaving a world scale of 1. The new
    // parent is inactive, hence the OnDisable.
    o->SetParent(off);
    EXPECT_EQ(Take(), (Calls{"O.A:OnDisable"}));
    EXPECT_NEAR(o->Position().x, 3.0f, 1e-5f);
    EXPECT_NEAR(o->Position().y, 4.0f, 1e-5f);
    EXPECT_NEAR(o->LocalPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(o->LossyScale().x, 1.0f, 1e-5f);
    // With false the local numbers are kept instead, so the local x of 1 becomes the world x, and
    // the object does not return to 3. Leaving the inactive parent enables the recorder again.
    o->SetParent(nullptr, false);
    EXPECT_EQ(Take(), (Calls{"O.A:OnEnable"}));
    EXPECT_NEAR(o->Position().x, 1.0f, 1e-5f);
    // A cycle is refused.
    Object* child = Object::Create("Child", o);
    // The child sits below o, so accepting this would make o its own ancestor. The call leaves o
    // at the root.
    o->SetParent(child);
    EXPECT_EQ(o->Parent(), nullptr);
}

TEST_F(LifecycleTest, FindByPathAndComponentsInChildren) {
    HeadlessHost host(Quiet());
    Object* root = Object::Create("Root");
    Object* panel = Object::Create("Panel", root);
    Object* button = Object::Create("Button", panel);
    AddRecorder(button, "A");
    EXPECT_EQ(root->Find("Panel/Button"), button);
    EXPECT_EQ(root->Find("Panel/Nope"), nullptr);
    EXPECT_EQ(Object::FindInScene("Root/Panel/Button"), button);
    // A bare name matches at any depth, not only among the root objects.
    EXPECT_EQ(Object::FindInScene("Button"), button);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), button->GetComponent<Recorder>());
    // The button's own flag stays on. It drops out of the searches below because its parent is
    // off, and only the true argument brings its component back.
    panel->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_NE(root->GetComponentInChildren<Recorder>(true), nullptr);
    EXPECT_EQ(Object::FindInScene("Button"), nullptr);
}

// A hook may undo the deactivation it is called for. A sprite whose OnDisable
// shows its parent again must end up live as it was: drawn once, and with the
// routine its OnEnable started still running.
TEST_F(LifecycleTest, ReactivatedFromItsOwnOnDisableEndsUpWhole) {
    struct Sticky : engine::Sprite {
        Object* parent = nullptr;
        int ticks = 0;
        bool revived = false;
        // Never ends by itself and adds one tick per frame, so the growth of ticks counts the
        // running routines: two frames give 2 for one routine, 4 if a second were left over and 0
        // if none survived.
        engine::Routine Blink() {
            for (;;) {
                co_await engine::NextFrame();
                ++ticks;
            }
        }
        void OnEnable() override { StartRoutine(Blink()); }
        void OnDisable() override {
            // Only the first OnDisable is undone. The flag keeps the later one at host teardown
            // from switching the parent on again.
            if (!revived) {
                revived = true;
                parent->SetActive(true);
            }
        }
    };
    HeadlessHost host(Quiet());
    Object* parent = Object::Create("P");
    auto* sticky = Object::Create("C", parent)->AddComponent<Sticky>();
    sticky->parent = parent;
    host.Step();
    // OnDisable calls SetActive(true) from inside this call, so the parent is active again by the
    // time it returns.
    parent->SetActive(false);
    EXPECT_TRUE(parent->ActiveSelf());
    EXPECT_TRUE(sticky->IsActiveAndEnabled());
    // Comparing the whole list catches both a sprite missing from the scene and one registered
    // twice.
    EXPECT_EQ(host.GetScene().Sprites(), (std::vector<engine::Sprite*>{sticky}));
    const int before = sticky->ticks;
    host.Step(2);
    EXPECT_EQ(sticky->ticks, before + 2);
    EXPECT_EQ(host.GetScene().LastDrawList().items.size(), 1u);
}

// --- cloning ---------------------------------------------------------------

struct StepPart : engine::Component {
    Handle<Object> sign;                  // inside the tree: remapped
    std::vector<Handle<Object>> sprites;  // inside a vector: remapped too
    Handle<Object> outside;               // outside the tree: kept
    Handle<StepPart> self;                // a component handle: remapped
    int number = 0;
    std::vector<int> data;
    // Counted per instance, which shows whether the template or the clone was woken.
    int awakes = 0;
    void Awake() override { ++awakes; }
};

TEST_F(LifecycleTest, CloneCopiesTheTreeAndRemapsInnerReferences) {
    HeadlessHost host(Quiet());
    Object* manager = Object::Create("Manager");
    Object* tmpl = Object::Create("Step");
    Object* sign = Object::Create("Sign", tmpl);
    Object* cover = Object::Create("Cover", tmpl);
    cover->SetActive(false);
    Object* stone = Object::Create("Stone", sign);
    tmpl->SetLocalPosition({1, 2, 3});
    tmpl->SetLocalRotationZ(45);
    tmpl->SetActive(false);  // templates usually wait inactive
    auto* part = tmpl->AddComponent<StepPart>();
    part->sign = sign;
    // Covers a direct child, an inactive child and a grandchild, so remapping has to reach the
    // whole tree and not just its first level.
    part->sprites = {sign, cover, stone};
    part->outside = manager;
    part->self = part;
    part->number = 7;
    part->data = {1, 2, 3};
    // Turned off so that the clone can be seen to copy the component's enabled flag as well as the
    // object's active flag.
    part->SetEnabled(false);

    Object* holder = Object::Create("Holder");
    Object* copy = engine::Instantiate(*tmpl, holder);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), holder);
    EXPECT_EQ(copy->Name(), "Step");
    EXPECT_FALSE(copy->ActiveSelf());
    EXPECT_EQ(copy->LocalPosition(), (engine::Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(copy->LocalRotationZ(), 45);
    ASSERT_EQ(copy->ChildCount(), 2u);
    EXPECT_FALSE(copy->Child(1)->ActiveSelf());

    auto* c = copy->GetComponent<StepPart>();
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, part);
    EXPECT_FALSE(c->Enabled());
    EXPECT_EQ(c->number, 7);
    EXPECT_EQ(c->data, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(c->sign.Get(), copy->Find("Sign"));
    ASSERT_EQ(c->sprites.size(), 3u);
    EXPECT_EQ(c->sprites[0].Get(), copy->Find("Sign"));
    EXPECT_EQ(c->sprites[1].Get(), copy->Find("Cover"));
    EXPECT_EQ(c->sprites[2].Get(), copy->Find("Sign/Stone"));
    EXPECT_EQ(c->outside.Get(), manager);
    EXPECT_EQ(c->self.Get(), c);
    // The template is untouched.
    EXPECT_EQ(part->sign.Get(), sign);
    EXPECT_EQ(part->self.Get(), part);

    // Activation wakes the clone only.
    EXPECT_EQ(c->awakes, 0);
    // Awake depends on the object being active, not on the component being enabled: c is still
    // disabled here and wakes all the same.
    copy->SetActive(true);
    EXPECT_EQ(c->awakes, 1);
    EXPECT_EQ(part->awakes, 0);

    // Destroying the template leaves the clone's references intact.
    engine::Destroy(tmpl);
    host.Step();
    EXPECT_EQ(c->sign.Get(), copy->Find("Sign"));
    // Handles assigned outside a clone never remap.
    Handle<Object> assigned;
    assigned = c->sign;
    EXPECT_EQ(assigned.Get(), copy->Find("Sign"));
}

TEST_F(LifecycleTest, ActiveCloneRunsHooksLikeANewObject) {
    HeadlessHost host(Quiet());
    Object* tmpl = Object::Create("T");
    AddRecorder(tmpl, "A");
    Take();
    // The clone keeps the template's name and tag, so its entries look like the template's. The
    // Take() before it ensures that the pair checked next comes from the clone alone.
    Object* copy = engine::Instantiate(*tmpl, engine::Vec3{5, 0, 0}, nullptr);
    EXPECT_EQ(Take(), (Calls{"T.A:Awake", "T.A:OnEnable"}));
    EXPECT_FLOAT_EQ(copy->Position().x, 5.0f);
    // Each line appears twice, once for the template and once for the clone, whose Start is its
    // own and not treated as already done.
    host.Step();
    EXPECT_EQ(Take(), (Calls{"T.A:Start", "T.A:Start", "T.A:Update", "T.A:Update"}));
}

}  // namespace
