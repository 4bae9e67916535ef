// The pieces the leaderboard screen and the name entry are built from, in the
// play screen's style: flat bright pictures with the dark outline, dark ink
// on light plates and cream on dark ones, buttons that darken while pressed
// and act on release over themselves.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/system/math.h"

namespace board_ui {

// The art's dark outline colour (#2b2d42), used as ink for texts on light
// plates, and the cream of texts on dark ones.
constexpr engine::Color kInk{0.169f, 0.176f, 0.259f, 1.0f};
constexpr engine::Color kCream{1.0f, 0.98f, 0.94f, 1.0f};
constexpr engine::Color kGold{1.0f, 0.718f, 0.012f, 1.0f};

// Whether texts are shown in Japanese (CmnMng::Lang).
bool Japanese();
std::string Pick(const char* japanese, const char* english);

// Half the visible height of the world, from the main camera.
float HalfScreenHeight();

engine::Object* SpriteObject(const std::string& name, engine::Object* parent, engine::Vec3 at,
                             const std::string& art, int order,
                             engine::Color color = engine::Color::White());
// A label that shows its text as it is: the texts on these screens are the
// players' own names and numbers, never markup.
engine::Label* AddLabel(engine::Object* parent, const std::string& name, engine::Vec3 at,
                        int fontSize, engine::Vec2 box, int order,
                        engine::TextAlign align = engine::TextAlign::MiddleCenter,
                        engine::Color color = kInk);

// A button of these screens. Pressing shows its pressed look; releasing over
// it runs `onClick`, unless a screen transition is running (CmnMng's busy
// flag).
class BoardButton : public engine::Component {
  public:
    std::function<void()> onClick;
    engine::Handle<engine::Sprite> pressedLook;

    void OnPointerDown() override;
    void OnPointerExit() override;
    void OnPointerEnter() override;
    void OnPointerUp() override;

  private:
    void Show(bool pressed);
    bool held_ = false;
};

// A button object: its picture (sized `size` in world units by the art), a
// pressed look, a box area and a caption label (empty for none).
engine::Object* MakeButton(const std::string& name, engine::Object* parent, engine::Vec3 at,
                           const std::string& art, engine::Vec2 size, int order,
                           std::function<void()> onClick, engine::Label** caption = nullptr,
                           int fontSize = 28);

}  // namespace board_ui
