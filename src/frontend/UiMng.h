// The screen layout and the character's look.
//
// UiMng makes the portrait game fit any phone or tablet: when it is created it
// sizes the camera and publishes the visible extent of the world (6.4 units
// across, the height following the screen's aspect) together with the shared
// colour and digit tables. The layout pass UIControl then adds the safe-area
// margins of tall screens, pins the top and bottom bars to the screen edges,
// spreads the header on tablets, records the reference positions the play scene
// and the scene switch go back to, and dresses every figure. CharaEdit re-dresses
// the figures whenever the stored selection may have changed.
//
// Assembly: create the UiMng's object inactive, add the component, fill its
// fields (CharaWardrobe::BuildTables fills the dressing tables), then activate the
// object: the start-up sizing runs in Awake, as it would when the scene loads.
//
// The launcher starts from here (startLauncher) and calls UIControl each time
// its common-information request has ended. While no launcher is installed,
// the layout pass runs once before the first frame instead (Start), so that
// the positions it records exist before anything reads them.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/engine/canvas.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/hook_list.h"
#include "platform/engine/sprite.h"
#include "platform/system/math.h"

class UiMng : public engine::Component {
  public:
    // --- shared with the other screens
    static engine::Handle<UiMng> mng;
    static int targetWidth;   // design width in pixels
    static float scrnWidth;   // x of the right screen edge, world units (3.2 in portrait)
    static float scrnHeight;  // y of the top screen edge; the bottom edge is at minus this
    static std::vector<engine::SpriteImage> cmnNums;  // digit images 0..9
    static std::vector<engine::Color> colors;         // the character palette
    static std::vector<engine::Color> ballColors;     // [0] lane not cleared, [1] cleared
    static int addTop;                                // safe-area margins in pixels
    static int addBot;
    static bool safeArea;  // the tall-screen margins are in force
    static engine::Vec3 BackgroundPosi;
    static engine::Vec3 GmStagePosi;

    // The launcher's start (Marlo.Init on the component of MarloObject). The
    // launcher subscribes; while nobody has, start-up runs UIControl once.
    static engine::HookList<engine::Object* /*marloObject*/> startLauncher;
    // The web page panel's set-up (MLWebViewMng.Init on Marlo.webviewMng), the
    // last step of the layout pass.
    static engine::HookList<> webViewInit;

    // Sprite order offsets of a figure's pieces against its body's order: the
    // eyes and the front of a part draw over the body, a part's back layer
    // (its first child) behind it.
    static constexpr int kEyeOrder = 1;
    static constexpr int kPartOrder = 2;
    static constexpr int kPartBackOrder = -1;
    // Figures 0 and 1 are the title button's and the dressing panel's; every
    // other figure that wears the player's choice comes after them.
    static constexpr std::size_t kTitleFigure = 0;
    static constexpr std::size_t kPanelFigure = 1;
    static constexpr std::size_t kFirstOtherFigure = 2;

    // One choice of body, eyes and part with their palette colours.
    struct CharaLook {
        int body = 0;
        int eye = 0;
        int parts = 0;
        int colorBody = 0;
        int colorEye = 0;
        int colorParts = 0;
        // The stored selection ("setCharaBody" ... "setColorParts"); missing keys read 0.
        static CharaLook Stored();
    };

    // --- set in the scene
    engine::Handle<engine::Object> MarloObject;
    float pixelsToUnits = 100.0f;
    std::vector<engine::Handle<engine::Canvas>> cnvs;
    std::vector<engine::SpriteImage> CmnNums;
    std::vector<engine::Handle<engine::Object>> TopObj;
    std::vector<engine::Handle<engine::Object>> BotObj;
    std::vector<engine::Handle<engine::Object>> TopInnerObj;
    engine::Handle<engine::Object> Background;
    engine::Handle<engine::Object> GmStage;
    engine::Handle<engine::Object> BtnCharaDef;
    engine::Handle<engine::Object> ModalOb;
    // Parallel arrays, one entry per figure; an empty entry is a figure the
    // scene does not have (yet), and is passed over.
    std::vector<engine::Handle<engine::Object>> Charas;
    std::vector<engine::Handle<engine::Sprite>> CharaBody;
    std::vector<engine::SpriteImage> CharaBodySp;             // one per body (6)
    std::vector<engine::Handle<engine::Object>> CharaEye;     // eye template per body (6)
    std::vector<engine::SpriteImage> CharaEyeSp;              // one per eye (20)
    std::vector<engine::Handle<engine::Object>> CharaParts0;  // parts templates of body 0 (16)
    std::vector<engine::Handle<engine::Object>> CharaParts1;
    std::vector<engine::Handle<engine::Object>> CharaParts2;
    std::vector<engine::Handle<engine::Object>> CharaParts3;
    std::vector<engine::Handle<engine::Object>> CharaParts4;
    std::vector<engine::Handle<engine::Object>> CharaParts5;
    std::vector<engine::Handle<engine::Object>> CharaPartsX;  // stand-alone parts (16)
    engine::Handle<engine::Object> CharaInternal;             // empty holder template
    std::vector<engine::Handle<engine::Object>> Internals;    // current holder per figure
    std::vector<engine::Color> Colors;
    std::vector<engine::Color> BallColors;

    UiMng() = default;
    // One layout manager per game: it is never cloned.
    UiMng(const UiMng&) = delete;

    // Start-up sizing, then the launcher's start.
    void Awake() override;
    // Without a launcher, the one layout pass of start-up.
    void Start() override;

    // The layout pass (see the file comment).
    void UIControl();
    // Re-dresses every figure from the stored selection.
    void CharaEdit();
    // Dresses figure `index` with `look`: body sprite and tint, a fresh holder
    // with the body's eye template and part template, tinted. Selections
    // outside the tables fall back to item 0 with a warning line.
    void DressFigure(std::size_t index, const CharaLook& look);

    // The parts templates of one body (CharaParts0 ... CharaParts5), or null.
    const std::vector<engine::Handle<engine::Object>>* PartsOf(int body) const;
    // True once the layout pass has run (the recorded positions are valid).
    bool LayoutDone() const { return layoutDone_; }

    // The title-button figure's fit, so that tall parts stay inside the button.
    static float TitleFigureScale(int body, int parts);
    // Its position for `body`, with `home` the button's recorded home
    // position and `current` where the figure is now.
    static engine::Vec3 TitleFigurePosition(int body, engine::Vec3 home, engine::Vec3 current);

    // Start-up sizing values for a screen of w x h pixels.
    static int VirtualScreenHeight(int w, int h);
    static float CameraHalfHeight(int w, int h, float pixelsToUnits);

  private:
    void StartUpSizing();
    void FitTitleFigure(const CharaLook& look);

    engine::Vec3 BtnCharaPosi;
    bool launcherStarted_ = false;
    bool layoutDone_ = false;
    bool tabletSpread_ = false;
};
