// The title scene: the main menu, the paged stage select and the panel frame.
// StartMng runs the screens and their animations; every button of the title
// carries a StartMenu component (StartMenu.h) that turns presses and releases
// into actions by the button's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/hook_list.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/sprite.h"
#include "platform/system/math.h"

class SoundMng;
class StartMenu;

class StartMng : public engine::Component {
  public:
    static engine::Handle<StartMng> mng;
    // The selected stage, 0-based; kept across visits to the play scene.
    static int SelectNo;
    // The panel shown in the frame: 0 dressing, 2 help, 3 settings.
    static int ModalNo;

    // --- set in the scene (see the title's builder)
    engine::Handle<SoundMng> soundMng;
    engine::Handle<engine::Sprite> MainLogo;
    std::vector<engine::SpriteImage> MainLogoSp;  // [0] Japanese, [1] English
    engine::Handle<engine::Object> StartMenu;
    engine::Handle<engine::Object> TransferBtn;
    engine::Handle<engine::Sprite> TransferBtnText;
    std::vector<engine::SpriteImage> TransferBtnSp;
    std::vector<engine::Handle<engine::Object>> SelectMenu;
    std::vector<engine::Handle<engine::Object>> SelectMenuBtn;
    std::vector<engine::Handle<engine::Object>> SelectBtns;
    engine::Handle<engine::Object> SelectBackBtn;
    std::vector<engine::Handle<engine::Object>> SelectPrevBtns;
    std::vector<engine::Handle<engine::Object>> SelectNextBtns;
    engine::Handle<engine::Object> SelectPlayBtn;
    engine::Handle<engine::Object> SelectUnlockBtn;
    std::vector<engine::Handle<engine::Object>> SelectLockObj;
    std::vector<engine::Handle<engine::Label>> SelectTitleTxt;
    engine::Handle<engine::Label> SelectStateTxt;
    std::vector<engine::Handle<engine::Sprite>> SelectBall;
    std::vector<engine::Handle<engine::Sprite>> SelectBallText;
    engine::Handle<engine::Object> StartBtn;
    engine::Handle<engine::Object> StartMenuCenter;
    engine::Handle<engine::Object> ModalObj;
    engine::Handle<engine::Object> ModalCloseBtn;
    std::vector<engine::Handle<engine::Object>> ModalContent;  // indexed by ModalNo
    engine::Handle<engine::Object> PlumoBtn;
    // The stage select's board (title, record line, lane marks): shown with
    // the back button, hidden with it.
    engine::Handle<engine::Object> SelectInfo;

    StartMng() = default;
    StartMng(const StartMng&) = delete;

    void Awake() override;
    // Each time the title root is shown: the page of the selected stage, the
    // main menu, the stone count.
    void OnEnable() override;

    void MainMenuDisp(bool sound);
    void MainDisp();
    void SelectMenuDisp();
    void SelectBackBtnDisp();
    void SelectDisp();
    void SelectPrevCtr();
    void SelectNextCtr();
    void SelectUnlock();
    void ModalOpenCtr();
    void ModalCloseCtr();
    void FreeStoneCtr();
    // A free-stone video has paid out (true) or ended without (false).
    void RewardCtr(bool success);
    void RewardBtnControl(bool flag);

    // Which resting screen shows, for the back key and for tests.
    enum class Screen { MainMenu, StageSelect, Panel, Moving };
    Screen Showing() const;

    // A text of the title in both languages; ApplyLanguage puts the player's
    // one on the label.
    struct LangText {
        engine::Handle<engine::Label> label;
        std::string jp;
        std::string en;
    };
    std::vector<LangText> LangTexts;
    // The logo, the transfer label and every LangText in the player's
    // language. Runs when the title is shown and as a panel closes, so a
    // language chosen in the settings panel shows on the main menu at once.
    void ApplyLanguage();

    // The page shown and the stage highlighted, for tests.
    int SelectPageNow() const { return selectPageNow_; }
    int SelectPageMax() const { return selectPageMax_; }
    engine::Object* SelectNowBtn() const { return selectNowBtn_.Get(); }

    // The record line of the stage select for a stage's stored records.
    static std::string RecordLine(int step, int turn);

    void OnDestroy() override;

  private:
    friend class StartMenu;

    void PageButtonsHidden();
    // One page forward (+1) or back (-1), or SelectDisp again at either end.
    void TurnPage(int step);
    engine::Routine ModalOpen();
    engine::Routine ModalClose();
    // The back key: closes the panel, leaves the stage select, or (on the
    // main menu) leaves the key to the common manager.
    void BackKey(bool& taken);

    int selectPageNow_ = 0;
    int selectPageMax_ = 0;
    std::vector<int> selectSaveNo_;
    engine::Vec3 startMenuPosi_;
    engine::Vec3 selectBackPosi_;
    engine::Vec3 selectPrevBtnPosi_{2.6f, 1.4f, -1.5f};
    engine::Vec3 selectNextBtnPosi_{2.6f, -3.7f, -1.5f};
    engine::Handle<engine::Object> selectNowBtn_;
    Screen screen_ = Screen::Moving;
    std::uint64_t backKeyHook_ = 0;
    std::uint64_t rewardHook_ = 0;
};
