#include "frontend/TitleScreen.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "data/DataMng.h"
#include "frontend/CharaWardrobe.h"
#include "frontend/LoadMng.h"
#include "frontend/SoundMng.h"
#include "frontend/StartMenu.h"
#include "frontend/StartMng.h"
#include "frontend/UiMng.h"
#include "frontend/title_panels.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "platform/system/log.h"
#include "services/CmnMng.h"

// Layout of the title, in world units at the 640-pixel design width (100 px
// to a unit, art in assets/art/title drawn at that scale). The screen is 6.4
// units wide and at least 9.6 tall; the top 0.9 belong to the common top bar
// (the stone count), the bottom 1.1 to the banner. Everything else is placed
// from the centre, so it fits the shortest screen and gains air on tall ones.
namespace frontend {

namespace {

using engine::Color;
using engine::Object;
using engine::Vec3;

constexpr Color kInk{0.169f, 0.176f, 0.259f, 1.0f};
constexpr Color kCream{1.0f, 0.98f, 0.94f, 1.0f};
constexpr Color kPressed{0.4f, 0.4f, 0.5f, 0.5f};
constexpr float kTopBar = 0.9f;
constexpr float kBottomRoom = 1.1f;

// Drawing orders: backdrop and main menu 0-49, stage select 50-99, panel
// frame 100-109.
constexpr int kSkyOrder = 0;
constexpr int kHillOrder = 1;
constexpr int kMenuOrder = 10;
constexpr int kSelectOrder = 60;
constexpr int kFrameOrder = 100;

// The panel frame lies in front of the title (touches go to the nearest
// area): its blocker takes every touch the panel's own buttons do not.
constexpr float kFrameZ = -3.0f;

using engine::AddArtSprite;

Object* SpriteObject(const std::string& name, Object* parent, Vec3 position, const std::string& art,
                     int order, float scale = 1.0f) {
    Object* object = engine::CreateSpriteObject(name, parent, position, art, order);
    object->SetLocalScale({scale, scale});
    return object;
}

engine::Label* AddLabel(Object* parent, const std::string& name, Vec3 position, int size,
                        engine::Vec2 box, int order, Color color) {
    return engine::CreateLabel(name, parent, position, size, box, order, color);
}

class Builder {
  public:
    Builder(Object* root, UiMng& ui, SoundMng& sound, StartMng& start, LoadMng* cover)
        : root_(root), ui_(ui), sound_(sound), start_(start), cover_(cover) {}

    void Backdrop();
    void MainMenu();
    void StageSelect();
    void PanelFrame();

  private:
    // A text in both languages; the title's manager puts the player's one on.
    engine::Label* Text(Object* parent, const std::string& name, Vec3 position, int size,
                        engine::Vec2 box, int order, Color color, std::string jp, std::string en) {
        engine::Label* label = AddLabel(parent, name, position, size, box, order, color);
        label->text = CmnMng::Lang == "Japanese" ? jp : en;
        start_.LangTexts.push_back({label, std::move(jp), std::move(en)});
        return label;
    }

    StartMenu* Menu(Object* button) {
        auto* menu = button->AddComponent<StartMenu>();
        menu->ParentObj = root_;
        menu->sound = {sound_.MouseDown, sound_.MouseUp};
        return menu;
    }

    // A button with a pressed look: its own sprite, the face darkened, shown
    // while it is held; the face is a child.
    Object* PressButton(const std::string& name, Object* parent, Vec3 position,
                        const std::string& art, int order, float radius, float scale = 1.0f) {
        Object* button = Object::Create(name, parent);
        button->SetLocalPosition(position);
        button->SetLocalScale({scale, scale});
        SpriteObject(name + "Face", button, {0, 0, 0}, art, order);
        AddArtSprite(button, art, order + 2, kPressed)->SetEnabled(false);
        if (radius > 0.0f)
            button->AddComponent<engine::CircleArea>()->radius = radius;
        Menu(button);
        return button;
    }

    // A button without a pressed look: its own sprite is its face.
    Object* PlainButton(const std::string& name, Object* parent, Vec3 position,
                        const std::string& art, int order, engine::Vec2 size, float scale = 1.0f) {
        Object* button = SpriteObject(name, parent, position, art, order, scale);
        button->AddComponent<engine::BoxArea>()->size = size;
        Menu(button);
        return button;
    }

    // A caption on a dark plate under a round button.
    void Caption(Object* button, float below, int order, std::string jp, std::string en) {
        SpriteObject("CaptionPlate", button, {0, -below, 0}, "title/caption_plate", order + 3);
        Text(button, "Caption", {0, -below, 0}, 20, {144, 32}, order + 4, Color::White(),
             std::move(jp), std::move(en));
    }

    float Top() const { return UiMng::scrnHeight - kTopBar; }
    float Bottom() const { return -UiMng::scrnHeight + kBottomRoom; }

    Object* root_;
    UiMng& ui_;
    SoundMng& sound_;
    StartMng& start_;
    LoadMng* cover_;
};

void Builder::Backdrop() {
    // The play screen's sky, with hills and a staircase at the foot.
    Object* back = Object::Create("TitleBackground", root_);
    back->SetLocalPosition({0, 0, 10});
    for (int i = 0; i < 2; ++i) {
        Object* tile = SpriteObject("Sky" + std::to_string(i), back,
                                    {0.0f, -6.4f + 12.8f * static_cast<float>(i), 0.0f},
                                    "play/background", kSkyOrder);
        tile->SetLocalScale({1.0f, 1.002f});
    }
    SpriteObject("Hill", back, {0.0f, -UiMng::scrnHeight + 1.8f, 0.0f}, "title/hill", kHillOrder);
}

void Builder::MainMenu() {
    Object* menu = Object::Create("StartMenu", root_);
    start_.StartMenu = menu;

    // The logo under the top bar.
    Object* logo = SpriteObject("MainLogo", menu, {0.0f, Top() - 1.0f, 0.0f}, "title/logo_jp",
                                kMenuOrder, 0.8f);
    start_.MainLogo = logo->GetComponent<engine::Sprite>();
    start_.MainLogoSp = {{"art/title/logo_jp"}, {"art/title/logo_en"}};

    // The medallion with the climber, which is the dressing button.
    Object* center = SpriteObject("StartMenuCenter", menu, {0.0f, 0.2f, 0.0f}, "title/medallion",
                                  kMenuOrder, 0.85f);
    start_.StartMenuCenter = center;
    Object* chara = Object::Create("CharaBtn", center);
    AddArtSprite(chara, "title/medallion_press", kMenuOrder + 8)->SetEnabled(false);
    chara->AddComponent<engine::CircleArea>()->radius = 1.18f;
    Menu(chara)->no = 0;
    // The figure at 1.8 times its size on the play screen, feet on the
    // medallion's steps; the layout pass records its home (BtnCharaDef) and
    // the dressing fits it round there.
    Object* holder = Object::Create("CharaHolder", chara);
    holder->SetLocalScale({1.8f, 1.8f});
    Object* charaHome = Object::Create("BtnCharaDef", holder);
    charaHome->SetLocalPosition({0.0f, -0.12f, 0.0f});
    ui_.BtnCharaDef = charaHome;
    CharaWardrobe::BuildFigureAt(ui_, UiMng::kTitleFigure, "TitleChara", holder,
                                 {0.0f, -0.12f, 0.0f}, 0, kMenuOrder + 4);
    SpriteObject("CharaBadge", center, {0.95f, -0.95f, 0.0f}, "title/badge_chara", kMenuOrder + 9);

    // Play: across the medallion's foot.
    Object* startBtn = PressButton("StartBtn", menu, {0.0f, -1.55f, 0.0f}, "title/btn_start",
                                   kMenuOrder + 10, 0.0f, 0.9f);
    startBtn->AddComponent<engine::BoxArea>()->size = {3.1f, 0.9f};
    Text(startBtn, "StartText", {0.25f, 0.05f, 0.0f}, 46, {240, 70}, kMenuOrder + 13,
         Color::White(), "スタート", "START");
    start_.StartBtn = startBtn;

    // The side columns.
    struct Side {
        const char* name;
        const char* art;
        float x;
        float y;
        int no;
        const char* jp;
        const char* en;
    };
    const std::array<Side, 4> sides = {{
        {"HelpBtn", "title/btn_help", -2.45f, 1.05f, 2, "ヘルプ", "Help"},
        {"SettingBtn", "title/btn_setting", -2.45f, -0.35f, 3, "設定", "Settings"},
        {"RankBtn", "title/btn_rank", 2.45f, 1.05f, 0, "ランキング", "Ranking"},
        {"ShareBtn", "title/btn_share", 2.45f, -0.35f, 0, "シェア", "Share"},
    }};
    for (const Side& side : sides) {
        Object* button =
            PressButton(side.name, menu, {side.x, side.y, 0.0f}, side.art, kMenuOrder, 0.52f, 0.9f);
        button->GetComponent<StartMenu>()->no = side.no;
        Caption(button, 0.72f, kMenuOrder, side.jp, side.en);
    }

    // The bottom row, above the banner's room.
    const float rowY = Bottom() + 0.85f;
    Object* freeStone = PressButton("FreeStoneBtn", menu, {-2.4f, rowY, 0.0f},
                                    "title/btn_freestone", kMenuOrder, 0.52f, 0.9f);
    // Shown until a rewarded video is ready.
    Object* freeCover =
        SpriteObject("FreeStoneCover", freeStone, {0, 0, 0}, "title/cover_round", kMenuOrder + 5);
    freeStone->GetComponent<StartMenu>()->InstObj = {freeCover};
    Caption(freeStone, 0.72f, kMenuOrder, "無料ストーン", "Free stones");

    Object* marlo = PressButton("MarloBtn", menu, {-0.8f, rowY, 0.0f}, "title/btn_marlo",
                                kMenuOrder, 0.52f, 0.9f);
    Caption(marlo, 0.72f, kMenuOrder, "アプリ", "Apps");

    Object* transfer = PlainButton("TransferBtn", menu, {0.8f, rowY, 0.0f}, "title/btn_transfer",
                                   kMenuOrder, {1.1f, 1.1f}, 0.9f);
    Object* transferText = SpriteObject("TransferBtnText", transfer, {0.0f, -0.72f, 0.0f},
                                        "title/transfer_jp", kMenuOrder + 3);
    start_.TransferBtn = transfer;
    start_.TransferBtnText = transferText->GetComponent<engine::Sprite>();
    start_.TransferBtnSp = {{"art/title/transfer_jp"}, {"art/title/transfer_en"}};

    // The point-mission button is shown by the point service when it starts
    // (Japan only); until then it stays hidden.
    Object* plumo = PlainButton("PlumoBtn", menu, {2.4f, rowY, 0.0f}, "title/btn_plumo", kMenuOrder,
                                {1.1f, 1.1f}, 0.9f);
    Caption(plumo, 0.72f, kMenuOrder, "ポイント", "Points");
    plumo->SetActive(false);
    start_.PlumoBtn = plumo;
}

void Builder::StageSelect() {
    Object* select = Object::Create("SelectScene", root_);
    const float rowY = Bottom() + 0.75f;

    // The board of the selected stage: title, record line, lane marks, and
    // the play or unlock button at its right.
    // Under the top bar on the shortest screens, close above the page on
    // taller ones.
    const float infoY = std::min(Top() - 1.2f, 2.0f);
    Object* info =
        SpriteObject("SelectInfo", select, {0.0f, infoY, 0.0f}, "title/info_board", kSelectOrder);
    start_.SelectInfo = info;
    // Two labels: a soft shadow and the title over it.
    engine::Label* shadow = AddLabel(info, "SelectTitleShadow", {0.02f, 0.6f, 0.0f}, 34, {560, 96},
                                     kSelectOrder + 1, Color{1.0f, 1.0f, 1.0f, 0.6f});
    engine::Label* title =
        AddLabel(info, "SelectTitle", {0.0f, 0.62f, 0.0f}, 34, {560, 96}, kSelectOrder + 2, kInk);
    start_.SelectTitleTxt = {shadow, title};
    engine::Label* state = AddLabel(info, "SelectState", {-1.73f, -0.47f, 0.0f}, 26, {200, 80},
                                    kSelectOrder + 2, kCream);
    start_.SelectStateTxt = state;
    for (int i = 0; i < 3; ++i) {
        const float x = 0.49f + 0.68f * static_cast<float>(i - 1);
        SpriteObject("SelectBallSlot" + std::to_string(i), info, {x, -0.32f, 0.0f},
                     "play/ball_slot", kSelectOrder + 1, 0.6f);
        Object* ball = SpriteObject("SelectBall" + std::to_string(i), info, {x, -0.32f, 0.0f},
                                    "play/ball", kSelectOrder + 2, 0.6f);
        start_.SelectBall.emplace_back(ball->GetComponent<engine::Sprite>());
        Object* text = SpriteObject("SelectBallText" + std::to_string(i), info, {x, -0.78f, 0.0f},
                                    "title/lane_" + std::to_string(i), kSelectOrder + 2, 0.68f);
        start_.SelectBallText.emplace_back(text->GetComponent<engine::Sprite>());
    }
    info->SetActive(false);

    const Vec3 actionAt{2.22f, info->LocalPosition().y - 0.47f, 0.0f};
    Object* play =
        PressButton("PlayBtn", select, actionAt, "title/btn_play", kSelectOrder + 5, 0.7f, 0.75f);
    StartMenu* playMenu = play->GetComponent<StartMenu>();
    if (cover_ != nullptr) {
        playMenu->InstObj = {cover_->Owner()};
    }
    play->SetActive(false);
    start_.SelectPlayBtn = play;

    Object* unlock = PressButton("UnlockBtn", select, actionAt, "title/btn_unlock",
                                 kSelectOrder + 5, 0.7f, 0.75f);
    if (DataMng* data = DataMng::mng.Get()) {
        unlock->GetComponent<StartMenu>()->InstObj = {data->Owner()};
    }
    SpriteObject("UnlockStone", unlock, {-0.32f, -0.36f, 0.0f}, "play/stone", kSelectOrder + 8);
    AddLabel(unlock, "UnlockPrice", {0.12f, -0.36f, 0.0f}, 30, {80, 40}, kSelectOrder + 8, kInk)
        ->text = std::to_string(DataMng::Price[2]);
    Object* lack =
        SpriteObject("UnlockShort", unlock, {0, 0, 0}, "title/cover_unlock", kSelectOrder + 9);
    Object* ready =
        SpriteObject("UnlockReady", unlock, {0, 0, 0}, "title/glow_unlock", kSelectOrder + 4);
    start_.SelectLockObj = {lack, ready};
    unlock->SetActive(false);
    start_.SelectUnlockBtn = unlock;

    Object* back = PlainButton("BackBtn", select, {-2.55f, rowY, 0.0f}, "title/btn_back",
                               kSelectOrder + 5, {0.96f, 0.96f});
    back->SetActive(false);
    start_.SelectBackBtn = back;

    // The pages, eight stages each, 4 x 2, shown at scale 1 one at a time.
    const int pages = DataMng::StageCnt / 8 + 1;
    start_.SelectMenuBtn.resize(DataMng::StageCnt);
    for (int page = 0; page < pages; ++page) {
        Object* pageObj = Object::Create("SelectPage" + std::to_string(page), select);
        pageObj->SetLocalPosition({0.0f, -0.86f, 0.0f});
        pageObj->SetLocalScale({0.0f, 0.0f});
        start_.SelectMenu.emplace_back(pageObj);
        for (int slot = 0; slot < 8; ++slot) {
            const int stage = page * 8 + slot;
            if (stage >= DataMng::StageCnt)
                break;
            const float x = -1.92f + 1.28f * static_cast<float>(slot % 4);
            const float y = 0.65f - 1.3f * static_cast<float>(slot / 4);
            const std::string n = std::to_string(stage);
            // The button's own sprite is its highlight, transparent at rest.
            Object* button = SpriteObject("SlctBtn" + n, pageObj, {x, y, 0.0f}, "title/slct_glow",
                                          kSelectOrder + 3);
            button->GetComponent<engine::Sprite>()->color = Color{1, 1, 1, 0};
            button->AddComponent<engine::CircleArea>()->radius = 0.6f;
            StartMenu* menu = Menu(button);
            menu->no = stage;
            SpriteObject("Face", button, {0, 0, 0}, "title/slct_tile", kSelectOrder + 1);
            Text(button, "Stage", {0.0f, 0.405f, 0.0f}, 17, {110, 26}, kSelectOrder + 2,
                 Color::White(), "ステージ", "STAGE");
            AddLabel(button, "No", {0.0f, -0.14f, 0.0f}, 50, {110, 60}, kSelectOrder + 2, kInk)
                ->text = std::to_string(stage + 1);

            // The lock over a stage still locked, with the price on a sign:
            // grey while the stones do not suffice, gold when they do.
            Object* lock = SpriteObject("SlctLockBtn" + n, button, {0, 0, 0}, "title/slct_lock",
                                        kSelectOrder + 4);
            auto* lockArea = lock->AddComponent<engine::CircleArea>();
            lockArea->radius = 0.6f;
            lockArea->SetEnabled(false);
            Menu(lock)->no = stage;
            std::array<Object*, 2> signs{};
            const std::array<const char*, 2> signArt = {"title/sign_short", "title/sign_ready"};
            for (std::size_t s = 0; s < 2; ++s) {
                signs[s] = SpriteObject(s == 0 ? "LockSignShort" : "LockSignReady", lock,
                                        {0.0f, -0.33f, 0.0f}, signArt[s], kSelectOrder + 5);
                AddLabel(signs[s], "Price", {0.13f, 0.0f, 0.0f}, 24, {70, 32}, kSelectOrder + 6,
                         s == 0 ? Color::White() : kInk)
                    ->text = std::to_string(DataMng::Price[2]);
            }
            lock->SetActive(false);
            menu->InstObj = {lock, signs[0], signs[1]};
            start_.SelectMenuBtn[static_cast<std::size_t>(stage)] = button;
            start_.SelectBtns.emplace_back(button);
        }
        Object* prev = PlainButton("PrevBtn", select, {1.35f, rowY, 0.0f}, "title/btn_prev",
                                   kSelectOrder + 5, {0.84f, 0.84f});
        prev->SetActive(false);
        start_.SelectPrevBtns.emplace_back(prev);
        Object* next = PlainButton("NextBtn", select, {2.55f, rowY, 0.0f}, "title/btn_next",
                                   kSelectOrder + 5, {0.84f, 0.84f});
        next->SetActive(false);
        start_.SelectNextBtns.emplace_back(next);
    }
}

void Builder::PanelFrame() {
    Object* frame = Object::Create("ModalObj", root_);
    frame->SetLocalPosition({0.0f, -0.3f, kFrameZ});
    // The dim over the title and the blocker that keeps its buttons from
    // touches while a panel is open; the panel's own buttons lie in front.
    Object* dim = SpriteObject("ModalDim", frame, {0.0f, 0.0f, 0.5f}, "ui/white", kFrameOrder);
    dim->SetLocalScale({60.0f, 120.0f});
    dim->GetComponent<engine::Sprite>()->color = Color{0.1f, 0.1f, 0.18f, 0.45f};
    dim->AddComponent<engine::BoxArea>()->size = {1.0f, 1.0f};
    AddArtSprite(frame, "title/panel_frame", kFrameOrder + 1);

    Object* close = PressButton("CloseBtn", frame, {2.7f, 3.6f, -0.5f}, "title/btn_close",
                                kFrameOrder + 5, 0.42f);
    close->SetActive(false);
    start_.ModalCloseBtn = close;
    start_.ModalObj = frame;

    const PanelsBuilt panels = BuildPanels(root_, frame);
    start_.ModalContent.clear();
    for (Object* content : panels.contents) start_.ModalContent.emplace_back(content);
    frame->SetLocalScale({0.486f, 0.486f});
    frame->SetActive(false);
}

}  // namespace

void TitleScreen::Build() {
    UiMng* ui = UiMng::mng.Get();
    SoundMng* sound = SoundMng::mng.Get();
    if (ui == nullptr || sound == nullptr) {
        engine::LogError("Failed: the title needs the common objects built first");
        MakeRoot("StartScene");
        return;
    }
    Object* root = MakeRoot("StartScene");
    // The manager goes on the root at once (the root is hidden, so it wakes
    // when the title is first shown), and the builder fills its fields.
    StartMng* start = root->AddComponent<StartMng>();
    start->soundMng = sound;

    Builder builder(root, *ui, *sound, *start, cover_);
    builder.Backdrop();
    builder.MainMenu();
    builder.StageSelect();
    builder.PanelFrame();

    CmnMng::startScene = root;
    if (CmnMng::mng != nullptr)
        CmnMng::mng->StartScene = root;
}

}  // namespace frontend
