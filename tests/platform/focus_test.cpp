// The keyboard focus on the headless host, with keys injected as the desktop
// window delivers them: which areas are buttons, the Tab and arrow order,
// Enter pressing through the pointer, a panel opened over the buttons, the
// focus moving or dropped when its button goes, and a text field's keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/key_input.h"
#include "platform/engine/keyboard_focus.h"
#include "platform/engine/object.h"
#include "platform/engine/physics.h"
#include "platform/engine/sprite.h"
#include "platform/engine/text_input.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "platform/headless/headless_host.h"
#include "platform/quiet_host.h"

using engine::HeadlessHost;
using engine::Key;
using engine::Object;
using engine::Vec2;

namespace {

std::vector<std::string> g_events;

// A menu button: acts on release over itself, and may run a step then.
struct Button : engine::Component {
    std::function<void()> onClick;
    void OnPointerDown() override { g_events.push_back(Name() + ":down"); }
    void OnPointerUp() override {
        engine::TouchArea* under = engine::Physics::OverlapPoint(engine::Pointer::WorldPosition());
        const bool click = under && under->Owner() == Owner();
        g_events.push_back(Name() + (click ? ":click" : ":up-outside"));
        if (click && onClick)
            onClick();
    }
};

struct FocusTest : ::testing::Test {
    HeadlessHost host{Quiet()};  // 540 x 960: 6.4 x 11.38 world units

    void SetUp() override {
        g_events.clear();
        // The play screen's kind of tap area: it takes a press anywhere.
        Make("TapPoint", nullptr, {0, 0}, {40, 40}, 5.0f);
        // Two rows; E sits a little higher than D but in the same row.
        Make("A", nullptr, {-1.5f, 2.0f}, {1.0f, 0.6f});
        Make("B", nullptr, {0.0f, 2.0f}, {1.0f, 0.6f});
        Make("C", nullptr, {1.5f, 2.0f}, {1.0f, 0.6f});
        Make("D", nullptr, {-1.0f, 0.0f}, {1.0f, 0.6f});
        Make("E", nullptr, {1.0f, 0.1f}, {1.0f, 0.6f});
        // A button with a picture laid over its centre (in front of it).
        Make("Covered", nullptr, {-1.0f, -2.0f}, {1.0f, 0.6f});
        Make("Sticker", nullptr, {-0.5f, -2.0f}, {1.2f, 0.8f}, -1.0f);
        // A panel, closed: a frame that takes the pointer, with two buttons.
        panel = Make("Panel", nullptr, {0.0f, 1.0f}, {5.0f, 4.0f}, -2.0f);
        Make("Ok", panel, {-1.0f, -0.5f}, {1.2f, 0.6f}, -0.1f);
        Object* cancel = Make("Cancel", panel, {1.0f, -0.5f}, {1.2f, 0.6f}, -0.1f);
        cancel->GetComponent<Button>()->onClick = [this] { panel->SetActive(false); };
        panel->SetActive(false);
        host.Step(1);
    }

    Object* Make(const char* name, Object* parent, Vec2 at, Vec2 size, float z = 0.0f) {
        Object* o = Object::Create(name, parent);
        o->SetLocalPosition({at.x, at.y, z});
        o->AddComponent<engine::BoxArea>()->size = size;
        o->AddComponent<Button>();
        return o;
    }

    std::string Focused() {
        engine::TouchArea* area = host.Keys().Focus().Focused();
        return area ? area->Owner()->Name() : "";
    }
    std::vector<std::string> Buttons() {
        std::vector<engine::TouchArea*> areas;
        engine::KeyboardFocus::Buttons(areas);
        std::vector<std::string> names;
        for (auto* a : areas) names.push_back(a->Owner()->Name());
        return names;
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(g_events);
        return out;
    }

    Object* panel = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(FocusTest, TabGoesThroughTheButtonsInRowsAndSkipsCoveredAndScreenSizedAreas) {
    EXPECT_EQ(Buttons(), (Names{"A", "B", "C", "D", "E", "Sticker"}));
    EXPECT_FALSE(host.Keys().Focus().Shown());

    Names seen;
    for (int i = 0; i < 7; ++i) {
        host.PressKey(Key::Tab);
        seen.push_back(Focused());
    }
    EXPECT_EQ(seen, (Names{"A", "B", "C", "D", "E", "Sticker", "A"}));
    host.PressKey(Key::Tab, true);
    EXPECT_EQ(Focused(), "Sticker");
    host.PressKey(Key::Tab, true);
    EXPECT_EQ(Focused(), "E");
    EXPECT_TRUE(Take().empty());  // moving the focus presses nothing
}

TEST_F(FocusTest, ArrowsMoveToTheNearestButtonInTheirDirection) {
    struct Case {
        const char* from;
        Key key;
        const char* to;
    };
    const Case cases[] = {
        {"A", Key::Right, "B"}, {"B", Key::Right, "C"},      {"C", Key::Right, "C"},
        {"A", Key::Left, "A"},  {"A", Key::Down, "D"},       {"C", Key::Down, "E"},
        {"D", Key::Right, "E"}, {"E", Key::Left, "D"},       {"D", Key::Up, "A"},
        {"E", Key::Up, "C"},    {"D", Key::Down, "Sticker"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(host.Keys().Focus().FocusOn(
            Object::FindInScene(c.from)->GetComponent<engine::BoxArea>()));
        host.PressKey(c.key);
        EXPECT_EQ(Focused(), c.to) << "from " << c.from;
    }
    // With no focus shown, an arrow shows it on the first button.
    host.Keys().Focus().Hide();
    host.PressKey(Key::Down);
    EXPECT_EQ(Focused(), "A");
}

TEST_F(FocusTest, EnterAndSpacePressTheFocusedButtonElseTapTheCentre) {
    // No focus: Space taps the middle of the screen, as on the play screen.
    host.PressKey(Key::Space);
    EXPECT_EQ(Take(), (Names{"TapPoint:down", "TapPoint:click"}));

    host.PressKey(Key::Tab);
    host.PressKey(Key::Tab);
    ASSERT_EQ(Focused(), "B");
    // Down presses, up releases, at the button's centre.
    host.InjectKey(Key::Enter, true, false);
    host.Step(1);
    EXPECT_EQ(Take(), (Names{"B:down"}));
    host.InjectKey(Key::Enter, false, false);
    host.Step(1);
    EXPECT_EQ(Take(), (Names{"B:click"}));
    host.PressKey(Key::Space);
    EXPECT_EQ(Take(), (Names{"B:down", "B:click"}));

    // The mouse takes over: the focus hides and Space taps the centre again.
    host.TapAtWorld({1.5f, 2.0f});
    EXPECT_EQ(Take(), (Names{"C:down", "C:click"}));
    EXPECT_FALSE(host.Keys().Focus().Shown());
    host.PressKey(Key::Enter);
    EXPECT_EQ(Take(), (Names{"TapPoint:down", "TapPoint:click"}));
}

TEST_F(FocusTest, APanelTakesTheFocusAndGivesItBackWhenItCloses) {
    host.Keys().Focus().FocusOn(Object::FindInScene("C")->GetComponent<engine::BoxArea>());
    panel->SetActive(true);
    host.Step(1);
    // C is under the panel now: the nearest button on top has the focus, and
    // the frame (which holds the panel's buttons) is not one.
    EXPECT_EQ(Focused(), "Cancel");
    EXPECT_EQ(Buttons(), (Names{"Ok", "Cancel", "Sticker"}));

    // Enter presses Cancel, whose release closes the panel; the focus goes to
    // the button nearest to where Cancel was.
    host.PressKey(Key::Enter);
    EXPECT_EQ(Take(), (Names{"Cancel:down", "Cancel:click"}));
    EXPECT_FALSE(panel->ActiveSelf());
    host.Step(1);
    EXPECT_EQ(Focused(), "E");
}

TEST_F(FocusTest, TheRingFollowsTheFocusAndGoesWithTheLastButton) {
    host.PressKey(Key::Tab);
    ASSERT_EQ(Focused(), "A");
    Object* ring = Object::FindInScene("KeyboardFocusRing");
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->ActiveSelf());
    std::vector<engine::Sprite*> bars;
    ring->GetComponentsInChildren(bars);
    ASSERT_EQ(bars.size(), 8u);
    for (engine::Sprite* bar : bars) EXPECT_GE(bar->order, 400);
    // The top bars lie above A's top edge (2.3), the left ones left of its
    // left edge (-2.0).
    EXPECT_GT(ring->Find("EdgeTop")->Position().y, 2.3f);
    EXPECT_LT(ring->Find("EdgeLeft")->Position().x, -2.0f);

    // A destroyed button hands the focus to the nearest one left.
    engine::Destroy(Object::FindInScene("A"));
    host.Step(2);
    EXPECT_EQ(Focused(), "B");
    EXPECT_LT(ring->Find("EdgeLeft")->Position().x, -0.5f);
    EXPECT_GT(ring->Find("EdgeLeft")->Position().x, -1.0f);

    // A cover over the whole screen leaves no button: the focus is dropped,
    // and Enter taps the centre (the cover) again.
    Object* cover = Make("Cover", nullptr, {0, 0}, {40, 40}, -5.0f);
    host.Step(1);
    EXPECT_FALSE(host.Keys().Focus().Shown());
    EXPECT_FALSE(ring->ActiveSelf());
    host.PressKey(Key::Enter);
    EXPECT_EQ(Take(), (Names{"Cover:down", "Cover:click"}));
    // The cover goes: the focus stays hidden until a focus key is pressed.
    engine::Destroy(cover);
    host.Step(2);
    EXPECT_FALSE(host.Keys().Focus().Shown());
    host.PressKey(Key::Tab);
    EXPECT_EQ(Focused(), "B");
}

TEST_F(FocusTest, ATextFieldTakesTypedTextAndItsKeys) {
    engine::TextInput::Start();
    host.InjectText("Ho");
    host.InjectText("p é");
    host.PressKey(Key::Space);  // typed as text by the window system, no tap
    host.PressKey(Key::Backspace);
    host.PressKey(Key::Enter);
    host.PressKey(Key::Escape);
    host.PressKey(Key::Paste);
    std::vector<std::string> got;
    engine::TextInputEvent e;
    while (engine::TextInput::Poll(e)) {
        switch (e.kind) {
            case engine::TextInputEvent::Kind::Text:
                got.push_back("text " + e.text);
                break;
            case engine::TextInputEvent::Kind::Backspace:
                got.push_back("backspace");
                break;
            case engine::TextInputEvent::Kind::Submit:
                got.push_back("submit");
                break;
            case engine::TextInputEvent::Kind::Cancel:
                got.push_back("cancel");
                break;
            case engine::TextInputEvent::Kind::Paste:
                got.push_back("paste");
                break;
        }
    }
    EXPECT_EQ(got, (Names{"text Ho", "text p é", "backspace", "submit", "cancel", "paste"}));
    EXPECT_TRUE(Take().empty());  // nothing was tapped meanwhile
    engine::TextInput::Stop();
    host.InjectText("x");
    EXPECT_FALSE(engine::TextInput::Poll(e));
}

}  // namespace
