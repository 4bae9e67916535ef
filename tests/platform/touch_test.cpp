/*
 * Feeds pointer input and moving areas to a headless host and checks which component hears about
 * them. Button notes every pointer and trigger hook in g_events, and Take() drains that log
 * between steps. Pointer tests press, move and release at world or screen points; contact tests
 * move objects and call Step(), which finds the trigger contacts that began or ended.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/camera.h"
#include "platform/engine/object.h"
#include "platform/engine/physics.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "platform/headless/headless_host.h"
#include "platform/quiet_host.h"

using engine::HeadlessHost;
using engine::Object;
using engine::Vec2;

namespace {

// Filled by every Button and emptied by Take(), so each check sees only the events since the
// previous one.
std::vector<std::string> g_events;

struct Button : engine::Component {
    void Say(const std::string& what) { g_events.push_back(Name() + ":" + what); }
    void OnPointerDown() override { Say("down"); }
    void OnPointerUp() override {
        // What a menu button does: act only when released over itself.
        engine::TouchArea* under = engine::Physics::OverlapPoint(engine::Pointer::WorldPosition());
        // The lookup may return null when the pointer is over nothing, which counts as outside
        // just like another object's area.
        Say(under && under->Owner() == Owner() ? "up-click" : "up-outside");
    }
    void OnPointerEnter() override { Say("enter"); }
    void OnPointerExit() override { Say("exit"); }
    void OnTriggerEnter(engine::TouchArea& other) override { Say("trigger-enter " + other.Name()); }
    void OnTriggerExit(engine::TouchArea& other) override { Say("trigger-exit " + other.Name()); }
};

// The host is a member and so exists before SetUp() and the test body, which can create objects
// straight away.
struct TouchTest : ::testing::Test {
    HeadlessHost host{Quiet()};
    void SetUp() override { g_events.clear(); }

    // The position is the centre and the size is the full extent: a width of 1 at x = 2 covers 1.5
    // to 2.5.
    Object* Box(const char* name, Vec2 at, Vec2 size, float z = 0) {
        Object* o = Object::Create(name);
        o->SetLocalPosition({at.x, at.y, z});
        o->AddComponent<engine::BoxArea>()->size = size;
        o->AddComponent<Button>();
        return o;
    }
    Object* Circle(const char* name, Vec2 at, float radius) {
        Object* o = Object::Create(name);
        o->SetLocalPosition({at.x, at.y, 0});
        o->AddComponent<engine::CircleArea>()->radius = radius;
        o->AddComponent<Button>();
        return o;
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(g_events);
        return out;
    }
};

using Events = std::vector<std::string>;

TEST_F(TouchTest, PressAndReleaseOnTheSameArea) {
    Box("A", {0, 0}, {1, 1});
    host.TapAtWorld({0.2f, 0.2f});
    EXPECT_EQ(Take(), (Events{"A:down", "A:up-click"}));
}

TEST_F(TouchTest, ReleaseOverAnotherAreaGoesToThePressedOne) {
    Box("A", {-1, 0}, {1, 1});
    Circle("B", {1, 0}, 0.5f);
    host.PressAtWorld({-1, 0});
    host.Step();
    // The release also moves the pointer, so A's exit and B's enter come before the up. The up
    // still goes to A, where the press began, and B gets none.
    host.ReleaseAtWorld({1, 0});
    host.Step();
    EXPECT_EQ(Take(), (Events{"A:down", "A:exit", "B:enter", "A:up-outside"}));
}

TEST_F(TouchTest, EnterAndLeaveWhileHeldOnly) {
    Box("A", {-1, 0}, {1, 1});
    Box("B", {1, 0}, {1, 1});
    host.MoveToWorld({1, 0});  // not held: no hooks
    host.Step();
    EXPECT_TRUE(Take().empty());
    host.PressAtWorld({-1, 0});
    host.MoveToWorld({0, 0});     // off A onto nothing
    host.MoveToWorld({1, 0});     // onto B
    host.MoveToWorld({1.1f, 0});  // still B
    host.MoveToWorld({-1, 0});    // back to A
    // All the moves happen without a Step in between, yet each change of area is reported; they
    // are not merged into the last position. Back over A, the release counts as a click.
    host.ReleaseAtWorld({-1, 0});
    host.Step();
    EXPECT_EQ(Take(), (Events{"A:down", "A:exit", "B:enter", "B:exit", "A:enter", "A:up-click"}));
}

TEST_F(TouchTest, TopmostAreaWins) {
    // Nearest the camera (smaller z) wins over draw order; draw order over
    // creation order; among equals, the last created.
    Object* far = Box("Far", {0, 0}, {2, 2}, 1);
    Object* near = Box("Near", {0, 0}, {2, 2}, -1);
    EXPECT_EQ(engine::Physics::OverlapPoint({0, 0})->Owner(), near);
    // An inactive area is skipped, which uncovers the one behind it.
    near->SetActive(false);
    EXPECT_EQ(engine::Physics::OverlapPoint({0, 0})->Owner(), far);

    Object* drawnHigh = Box("High", {0, 0}, {2, 2}, 0);
    drawnHigh->AddComponent<engine::Sprite>()->order = 5;
    Object* later = Box("Later", {0, 0}, {2, 2}, 0);
    later->AddComponent<engine::Sprite>()->order = 1;
    EXPECT_EQ(engine::Physics::OverlapPoint({0, 0})->Owner(), drawnHigh);
    // With z and draw order now equal, the area created last wins.
    drawnHigh->GetComponent<engine::Sprite>()->order = 1;
    EXPECT_EQ(engine::Physics::OverlapPoint({0, 0})->Owner(), later);

    std::vector<engine::TouchArea*> all;
    // Returns all hits with the topmost first. Near is still inactive, which leaves three.
    engine::Physics::OverlapPointAll({0, 0}, all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->Owner(), later);
    EXPECT_EQ(all[2]->Owner(), far);

    // Only the topmost of the three overlapping areas hears the tap.
    host.TapAtWorld({0, 0});
    EXPECT_EQ(Take(), (Events{"Later:down", "Later:up-click"}));
}

TEST_F(TouchTest, ShapesFollowTheTransform) {
    Object* box = Box("B", {0, 0}, {2, 0.2f});
    EXPECT_TRUE(box->GetComponent<engine::BoxArea>()->ContainsPoint({0.9f, 0}));
    // The half extents are 1 and 0.1. A quarter turn moves the long side onto the y axis, so 0.9
    // is inside along y and no longer along x.
    box->SetLocalRotationZ(90);
    EXPECT_FALSE(box->GetComponent<engine::BoxArea>()->ContainsPoint({0.9f, 0}));
    EXPECT_TRUE(box->GetComponent<engine::BoxArea>()->ContainsPoint({0, 0.9f}));
    Object* circle = Circle("C", {3, 0}, 0.5f);
    // Stretched along x the circle reaches 0.5 * 2 = 1 from its centre at 3, so 3.9 is inside and
    // 4.1 is not.
    circle->SetLocalScale({2, 1});
    EXPECT_TRUE(circle->GetComponent<engine::CircleArea>()->ContainsPoint({3.9f, 0}));
    EXPECT_FALSE(circle->GetComponent<engine::CircleArea>()->ContainsPoint({4.1f, 0}));
    // The point tested next lies inside the turned box, so only the disabled area explains the
    // null.
    box->GetComponent<engine::BoxArea>()->SetEnabled(false);
    EXPECT_EQ(engine::Physics::OverlapPoint({0, 0.5f}), nullptr);
}

TEST_F(TouchTest, ScreenPointsGoThroughTheCamera) {
    Box("A", {0, 0}, {0.5f, 0.5f});
    host.TapAt({270, 480});  // the centre of 540 x 960
    EXPECT_EQ(Take(), (Events{"A:down", "A:up-click"}));
    // Near the top left corner, at about (-3.1, 5.6) in world units, far outside the box.
    host.TapAt({10, 10});
    EXPECT_TRUE(Take().empty());
}

TEST_F(TouchTest, TriggerContactsBeginAndEnd) {
    Object* chara = Circle("Chara", {0, 0}, 0.25f);
    // One trigger in a pair is enough for contact, and both sides are told about it. Step itself
    // is not a trigger.
    chara->GetComponent<engine::CircleArea>()->isTrigger = true;
    Object* step = Box("Step", {2, 0}, {1, 0.5f});
    Box("Plain", {-2, 0}, {1, 1});  // two non-triggers never make contact
    Box("Plain2", {-2, 0}, {1, 1});
    host.Step();
    EXPECT_TRUE(Take().empty());

    // At x = 0 the circle ended at 0.25; now it spans 1.35 to 1.85 and overlaps the box.
    chara->SetLocalPosition({1.6f, 0, 0});  // circle reaches the box edge at 1.5
    host.Step();
    EXPECT_EQ(Take(), (Events{"Chara:trigger-enter Step", "Step:trigger-enter Chara"}));
    host.Step(3);
    EXPECT_TRUE(Take().empty()) << "a lasting contact begins once";

    chara->SetLocalPosition({0, 0, 0});
    host.Step();
    EXPECT_EQ(Take(), (Events{"Chara:trigger-exit Step", "Step:trigger-exit Chara"}));

    chara->SetLocalPosition({2, 0, 0});
    host.Step();
    Take();
    // The contact ends for both, but only Chara gets the exit hook, because Step's components are
    // inactive by then.
    step->SetActive(false);  // an inactive area touches nothing
    host.Step();
    EXPECT_EQ(Take(), (Events{"Chara:trigger-exit Step"}));

    step->SetActive(true);
    host.Step();
    Take();
    engine::Destroy(step);
    // The destroy takes effect at the end of the first frame; the second runs with the object
    // gone, and the contact must have been dropped without a hook.
    host.Step(2);
    EXPECT_TRUE(Take().empty()) << "no exit with a destroyed side";
    EXPECT_EQ(host.GetScene().Physics().ContactCount(), 0u);
}

TEST_F(TouchTest, RotatedBoxesOverlapBySeparatingAxes) {
    Object* a = Box("A", {0, 0}, {2, 0.2f});
    a->GetComponent<engine::BoxArea>()->isTrigger = true;
    // B covers 0.5 to 0.7 on both axes, while the unturned A reaches only 0.1 upwards, so they
    // start apart.
    Object* b = Box("B", {0.6f, 0.6f}, {0.2f, 0.2f});
    host.Step();
    EXPECT_TRUE(Take().empty());
    // B's centre lies on the 45 degree line at a distance of about 0.85, within A's half length of
    // 1.
    a->SetLocalRotationZ(45);  // the long box now points at B
    host.Step();
    EXPECT_EQ(Take(), (Events{"A:trigger-enter B", "B:trigger-enter A"}));
    (void)b;
}

}  // namespace
