// A button of the title scene (and the treasure panel's close button). A press
// shows the pressed look with the press sound; the action runs on release,
// chosen by the button's name, and only when the touch area under the release
// point is the button's own and nothing is busy (CmnMng::processFlag).
#pragma once

#include <string>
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
    // "PlayBtn", just before the switch to the play scene: the stage to play
    // (the play scene's GmMng::stgNo; the play subsystem sits above this one).
    static engine::HookList<int /*stage*/> stageChosen;

    // The button's group, by its name.
    enum class Kind { Stage, LockCover, PlainTouch, PressedImage };
    Kind Group() const;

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
    // The text ShareCtr hands over, for the player's language.
    static std::string ShareText(bool japanese);
    // The maker's app list page MarloBtn opens.
    static std::string AppListUrl();

    bool Held() const { return clickFlag; }

  private:
    void SetPressedImage(bool shown);
    void FadeOwnSprite(float alpha);
    // The highlighted stage button gives up its highlight and takes touches again.
    static void LeaveSelectedStage();
    void Act(const std::string& name);

    bool clickFlag = false;
};
