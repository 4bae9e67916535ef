// A button of the title scene (and the treasure panel's close button). A press
// shows the pressed look with the press sound; the action runs on release,
// chosen by the button's name, and only when the touch area under the release
// point is the button's own and nothing is busy (CmnMng::processFlag).
#pragma once

#include <vector>

#include "platform/engine/audio_source.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/hook_list.h"
#include "platform/engine/object.h"

class StartMenu : public engine::Component {
  public:
    // --- set in the scene
    int no = 0;  // a stage button's stage; the panel of CharaBtn/HelpBtn/SettingBtn
    engine::Handle<engine::Object> ParentObj;
    std::vector<engine::Handle<engine::Object>> InstObj;
    std::vector<engine::Handle<engine::AudioSource>> sound;  // [0] press, [1] release

    // Buttons whose subsystem comes with a later part of the game call these;
    // with nobody subscribed they do nothing visible.
    static engine::HookList<> pointPanelOpen;                          // "PlumoBtn"
    static engine::HookList<engine::Object* /*screen*/> transferOpen;  // "TransferBtn"

    StartMenu() = default;
    StartMenu(const StartMenu&) = default;

    void OnPointerDown() override;
    void OnPointerUp() override;
    void OnPointerExit() override;
    void OnPointerEnter() override;
    void Update() override;

    void SelectBtnFirst();
    void SelectBtnCtr();
    void ShareCtr();

  private:
    bool clickFlag = false;
};
