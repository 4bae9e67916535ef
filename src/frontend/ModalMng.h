// The title's panel frame and the three panels it shows (dressing, help,
// settings). ModalMng prepares the chosen panel each time the frame opens;
// every button inside the panels carries a ModalMenu (ModalMenu.h).
//
// The panels' texts are labels: each text keeps its Japanese and English
// wording side by side (the ...Jp / ...En members) and shows the one of the
// player's language when its panel is set up.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"

class ModalMng : public engine::Component {
  public:
    static engine::Handle<ModalMng> mng;
    // The open tab of the dressing panel: 0 bodies, 1 eyes, 2 parts.
    static int slctNo;
    // The buttons of the worn body, eye and part.
    static engine::Handle<engine::Object> bodyBtn;
    static engine::Handle<engine::Object> eyeBtn;
    static engine::Handle<engine::Object> partsBtn;
    // The help page shown; kept while the game runs, so the help reopens on
    // the page last read.
    static int HelpPageNo;

    // Seconds of a help page turn (the old page fades out, the new one in).
    static constexpr double kHelpFadeSeconds = 0.5;

    // --- set in the scene (the panels' builder); the rest of the fields are
    // the panels' own
    engine::Handle<engine::Object> TreasureBtn;
    // The tab buttons (their own sprite shown = the open tab) and the tabs' contents.
    std::vector<engine::Handle<engine::Object>> SlctBtns;
    std::vector<engine::Handle<engine::Object>> SlctObjs;
    std::vector<engine::Handle<engine::Object>> Bodys;
    std::vector<engine::Handle<engine::Object>> Eyes;
    std::vector<engine::Handle<engine::Object>> Parts;
    // The colour buttons, by palette index ("ColorBtn" + index).
    std::vector<engine::Handle<engine::Object>> Colors;
    engine::Handle<engine::Object> UnlockBtn;  // "ColorUnlockBtn"
    engine::Handle<engine::Label> UnlockText;
    std::array<std::string, 2> UnlockTextSp;  // [0] Japanese, [1] English
    // The dressing panel's other texts (the tabs, the treasure button, the
    // unlock's cover), set in the player's language at each opening.
    std::vector<engine::Handle<engine::Label>> CharaTexts;
    std::vector<std::string> CharaTextJp;
    std::vector<std::string> CharaTextEn;
    // The dressing panel's figure (UiMng figure 1).
    engine::Handle<engine::Object> PanelFigure;

    // The settings buttons whose touch depends on what the device supports
    // ([2], when present, follows CmnMng::RecSupportedFlag), and the button
    // groups of the settings panel ([0] shown when the settings open).
    std::vector<engine::Handle<engine::Object>> SettingBtns;
    std::vector<engine::Handle<engine::Object>> SettingMidButtons;
    // The settings panel's texts, relabelled at once by the language switch.
    std::vector<engine::Handle<engine::Label>> Texts;
    std::vector<std::string> TextJp;
    std::vector<std::string> TextEn;
    engine::Handle<engine::Label> TopLogo;
    std::array<std::string, 2> LogoSp;
    engine::Handle<engine::Label> TransferBtnText;
    std::array<std::string, 2> TransferBtnSp;
    // The player's name on the boards, on the settings' name button; the
    // entry that changes it is another screen, so the label follows the
    // stored name while the settings are shown.
    engine::Handle<engine::Label> PlayerNameText;

    engine::Handle<engine::Label> HelpTitle;
    std::array<std::string, 2> HelpTitleSp;
    std::vector<engine::Handle<engine::Object>> HelpContents;
    std::vector<engine::Handle<engine::Object>> HelpPageBtns;  // [0] next, [1] previous
    std::vector<engine::Handle<engine::Label>> HelpText;
    std::array<std::string, 2> HelpText0Sp;
    std::array<std::string, 2> HelpText1Sp;
    std::array<std::string, 2> HelpText2Sp;

    // Bodys, Eyes, Parts in that order: index = item kind.
    std::array<std::vector<engine::Handle<engine::Object>>*, 3> CharaBtns{};
    // The help page now visible.
    engine::Handle<engine::Object> HelpNowPage;

    ModalMng() = default;
    ModalMng(const ModalMng&) = delete;

    void Awake() override;
    void Update() override;
    // Prepares the panel StartMng::ModalNo names.
    void ModalInit();
    void CharaModalSet(int slct);
    void HelpModalSet(bool first);
    void SettingModalSet(bool init);
    // The end of a help page turn: the panel's buttons work again.
    void OnComplete();

    // The board name on the settings' name button, read again.
    void RefreshPlayerName();

  private:
    void KeepFigureProportions();

    int nameCheckCountdown_ = 0;
};
