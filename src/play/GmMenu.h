// A button of the play and result screens. A press shows the button's
// highlight (its own sprite) with the press sound; the action runs on release,
// chosen by the button's name, and only when the touch area under the release
// point is the button's own and no transition is running. The full-screen tap
// area "TapPoint" is a GmMenu too: it only forwards its presses to the play
// loop.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/engine/audio_source.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/hook_list.h"

class GmMenu : public engine::Component {
  public:
    // The object whose manager this button serves (GmMng's object).
    engine::Handle<engine::Object> ParentObj;
    // [0] carries the scene switcher, [1] is hidden when leaving the screen.
    std::array<engine::Handle<engine::Object>, 2> InstObj;
    // [0] on press, [1] on release; either may be empty.
    std::array<engine::Handle<engine::AudioSource>, 2> sound;
    bool clickFlag = false;

    // The scene switch (LoadMng.toOtherScene(parent, target) through the
    // switcher on InstObj[0]): the scene switch subscribes here, with anything
    // else that must act when the player leaves the screen.
    using SceneSwitch = engine::HookList<engine::Object* /*switcher*/, engine::Object* /*parent*/,
                                         const std::string& /*target*/>;
    static SceneSwitch toOtherScene;

    GmMenu() = default;
    GmMenu(const GmMenu&) = default;

    void OnPointerDown() override;
    void OnPointerExit() override;
    void OnPointerEnter() override;
    void OnPointerUp() override;

    // Builds the share text of the last run and hands it with the result's
    // screenshot to the share sheet.
    void ShareCtr();

  private:
    bool IsTapPoint() const;
    void SetHighlight(bool shown);
    void Act(const std::string& name);
};
