#include "play/PlayScreen.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "data/DataMng.h"
#include "data/stored_keys.h"
#include "frontend/CharaWardrobe.h"
#include "frontend/CommonObjects.h"
#include "frontend/LoadMng.h"
#include "frontend/SoundMng.h"
#include "frontend/StartMng.h"
#include "frontend/UiMng.h"
#include "music/music.h"
#include "platform/engine/assets.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/canvas.h"
#include "platform/engine/label.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "platform/engine/tween.h"
#include "platform/system/application.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "play/CharaMng.h"
#include "play/FigureBelowScreen.h"
#include "play/GmMenu.h"
#include "play/GmMng.h"
#include "play/GmStepMng.h"
#include "play/SignInView.h"
#include "play/autopilot.h"
#include "play/result_text.h"
#include "play/run_report.h"
#include "services/CmnMng.h"

namespace {

using engine::Color;
using engine::Object;
using engine::Vec3;

// Where the staircase's first step and the climber stand, in world units:
// low on the screen, so that the 12 beats of steps shown ahead fit above.
constexpr Vec3 kStagePosition{0.0f, -3.0f, 0.0f};
// The climber's body (100 px, pivot at its centre) stands on the step's top
// face, which lies 0.1 above the step's centre: its centre is 0.55 above the
// step's. The climber's own object lies at the bottom edge of the body's
// picture, with the dressed figure above it, so the climber turns, shrinks and
// falls about its feet, and placed at the top screen edge (where a clear
// sends it) it is wholly above the screen.
constexpr float kCharaAboveStep = 0.55f;
constexpr float kCharaBodyHalfHeight = 0.5f;
// Contact areas: the climber's feet and each step's top face. Narrow, so that
// contact begins only in the last part of a beat's slide, when the step the
// climber lands on is right below it, and never with a step beside it.
constexpr engine::Vec2 kContactSize{0.3f, 0.1f};
constexpr float kStepTop = 0.1f;
// The start prompt's text (and its badge) below the hand's centre.
constexpr float kPromptTextY = -1.0f;

// The result board's layout, in canvas pixels from the board's centre (see
// art/play/result_board.svg): the state text in the middle of the upper dark
// panel, the balls and their labels in the lower one.
// The result board (520 x 640 art) at three quarters of its size, its foot
// just above the buttons, which sit above the rectangle ad's room.
constexpr float kBoardScale = 0.75f;
constexpr float kBoardY = 230.0f;
constexpr float kResultButtonY = -60.0f;
constexpr float kStateTextY = 66.0f;
constexpr float kBallY = -140.0f;
constexpr float kBallTextY = -212.0f;
// The dark ink of the art's outlines, for text on the bright title band.
constexpr engine::Color kBoardInk{0.169f, 0.176f, 0.259f, 1.0f};

// The stone count when the staircase was last built, for the run's report.
int stonesAtStart = 0;

engine::SpriteImage Art(const std::string& name) {
    return engine::ArtImage(name);
}

engine::Sprite* AddSprite(Object* object, const std::string& art, int order,
                          Color color = Color::White()) {
    return engine::AddArtSprite(object, art, order, color);
}

Object* SpriteObject(const std::string& name, Object* parent, Vec3 position, const std::string& art,
                     int order, Color color = Color::White()) {
    return engine::CreateSpriteObject(name, parent, position, art, order, color);
}

engine::Label* AddLabel(Object* parent, const std::string& name, Vec3 position,
                        const std::string& text, int size, engine::Vec2 box, int order) {
    engine::Label* label = engine::CreateLabel(name, parent, position, size, box, order);
    label->text = text;
    return label;
}

std::string StageTrackName(int stage) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "music/stage%02d", stage);
    return buffer;
}

int StoredStones() {
    return engine::Settings::GetInt(std::string(Key::recStoneCnt), 0);
}

// On the play root: each time the root is shown (by the screen, or by the
// scene switch in the hub), before the manager's set-up below it runs, the
// start prompt takes the player's language and the run's stone count starts.
// In the hub the stage is the one selected on the title (the title's play
// button sets both; this library sits above the title's, so it reads it here).
class PlayRootShown : public engine::Component {
  public:
    engine::Handle<engine::Object> promptLabel;
    bool stageFromTitle = false;

    void OnEnable() override {
        if (stageFromTitle) {
            GmMng::stgNo = StartMng::SelectNo;
        }
        if (Object* labelObj = promptLabel.Get()) {
            if (auto* label = labelObj->GetComponent<engine::Label>()) {
                label->text = CmnMng::Lang == "Japanese" ? "タップでスタート" : "Tap to start";
            }
        }
        stonesAtStart = StoredStones();
    }
};

}  // namespace

void PlayScreen::Build() {
    GmMng::stgNo = options_.stage;
    UiMng* ui = UiMng::mng.Get();
    SoundMng* sound = SoundMng::mng.Get();
    if (ui == nullptr || sound == nullptr) {
        engine::LogError("Failed: the play screen needs the common objects built first");
        return;
    }

    // The stage's track, streamed as it plays (decoded whole it would be tens
    // of MB of samples and take most of the stage's start); the music object
    // and the set-up read it.
    engine::AudioClipPtr track;
    DataMng::tracks.resize(DataMng::StageCnt);
    for (int stage = 0; stage < DataMng::StageCnt; ++stage) {
        if (stage == options_.stage || options_.everyStage) {
            DataMng::tracks[static_cast<std::size_t>(stage)] =
                engine::Assets::Instance().LoadStream(StageTrackName(stage));
        }
    }
    if (DataMng::IsStage(options_.stage)) {
        track = DataMng::tracks[static_cast<std::size_t>(options_.stage)];
    }

    // The music object: its own source, one section on the play grid.
    Object* musicObj = Object::Create(GmMng::kMusicName);
    musicObj->SetActive(false);
    auto* musicSource = musicObj->AddComponent<engine::AudioSource>();
    // Quiet during the warm-up; the start routine turns it up.
    musicSource->SetVolume(0.0f);
    musicSource->SetLoop(false);
    musicSource->SetClip(track);
    Music* music = musicObj->AddComponent<Music>();
    Music::Section section(0, 4, 16, DataMng::StageBPM(options_.stage).value_or(120));
    section.Name = "Play";
    music->SetSections({section});
    musicObj->SetActive(true);

    // The play root, hidden until shown.
    Object* root = MakeRoot("GmScene");
    Object* gmObj = Object::Create("GmMng", root);
    manager_ = gmObj;

    // The scrolling background: tiles 12.8 units tall, enough for the 33.28
    // units it moves down over a track plus a tall screen.
    Object* background = Object::Create("Background", root);
    background->SetLocalPosition({0.0f, 0.0f, 50.0f});
    // Each tile is stretched by 0.2 % (about a design pixel at either end),
    // so that neighbouring tiles overlap: where two edges met exactly,
    // the drawing's rounding could leave a row of screen pixels uncovered,
    // a black line across the sky on a tall phone.
    for (int i = 0; i < 5; ++i) {
        Object* tile = SpriteObject("Sky" + std::to_string(i), background,
                                    {0.0f, -6.4f + 12.8f * static_cast<float>(i), 0.0f},
                                    "play/background", -100);
        tile->SetLocalScale({1.0f, 1.002f});
    }

    // The stage template with its three lanes.
    Object* stageTemplate = Object::Create("Stage", gmObj);
    stageTemplate->SetLocalPosition(kStagePosition);
    Object::Create("Easy", stageTemplate);
    Object::Create("Normal", stageTemplate);
    Object::Create("Hard", stageTemplate);
    stageTemplate->SetActive(false);

    // The step template: transparent at first, so that revealed steps fade in.
    Object* step = Object::Create("Step", gmObj);
    step->SetActive(false);
    const Color clear{1.0f, 1.0f, 1.0f, 0.0f};
    engine::Sprite* stepSprite = AddSprite(step, "play/step", 0, clear);
    auto* stepArea = step->AddComponent<engine::BoxArea>();
    stepArea->size = kContactSize;
    stepArea->offset = {0.0f, kStepTop};
    Object* cover = SpriteObject("Cover", step, {0.0f, 0.0f, 0.0f}, "play/step_cover", 1, clear);
    Object* stone = SpriteObject("Stone", step, {0.0f, 0.3f, 0.0f}, "play/stone", 3, clear);
    stone->GetComponent<engine::Sprite>()->SetEnabled(false);
    Object* board = SpriteObject("Board", step, {0.0f, 0.5f, 0.0f}, "play/sign", 4, clear);
    Object* boardText =
        SpriteObject("BoardText", board, {-0.06f, 0.17f, 0.0f}, "play/sign_easy", 5, clear);
    // Near a side edge the sign moves along its step towards the middle, so
    // that its plate stays readable wherever the lane forks.
    board->AddComponent<SignInView>();
    board->SetActive(false);
    auto* stepMng = step->AddComponent<GmStepMng>();
    stepMng->Childs = {stepSprite, cover->GetComponent<engine::Sprite>(),
                       stone->GetComponent<engine::Sprite>(), board->GetComponent<engine::Sprite>(),
                       boardText->GetComponent<engine::Sprite>()};
    stepMng->Cover = cover;
    stepMng->Stone = stone->GetComponent<engine::Sprite>();
    stepMng->Board = board;
    stepMng->BoardText = boardText;
    stepMng->BoardTextSp = {Art("play/sign_easy"), Art("play/sign_normal"), Art("play/sign_hard")};
    // One colour per beat of the bar, bright on the first beat.
    stepMng->CoverColor = {Color{1.0f, 0.93f, 0.45f, 1.0f}, Color{0.55f, 0.88f, 1.0f, 1.0f},
                           Color{0.65f, 1.0f, 0.7f, 1.0f}, Color{1.0f, 0.7f, 0.85f, 1.0f}};

    // The climber: its object at its feet, carrying the contact area at the
    // step's top face, and the figure dressed from the stored choice above.
    const float feetAboveStep = kCharaAboveStep - kCharaBodyHalfHeight;
    Object* chara = Object::Create("Chara", gmObj);
    chara->SetLocalPosition({kStagePosition.x, kStagePosition.y + feetAboveStep, -1.0f});
    Object* figure = CharaWardrobe::BuildFigure(*ui, "CharaFigure", chara,
                                                {0.0f, kCharaBodyHalfHeight, 0.0f}, 0, 20);
    chara->AddComponent<FigureBelowScreen>()->figure = figure;
    auto* feet = chara->AddComponent<engine::BoxArea>();
    feet->isTrigger = true;
    feet->size = kContactSize;
    feet->offset = {0.0f, kStepTop - feetAboveStep};
    chara->AddComponent<CharaMng>();

    // The tap marker template.
    Object* tapTemplate = Object::Create("TapObj", gmObj);
    AddSprite(tapTemplate, "play/tap_marker", 60, Color{1.0f, 1.0f, 1.0f, 0.8f});
    tapTemplate->SetActive(false);

    // The start prompt: a tapping hand above its text, which stands on a dark
    // badge. The hand and the text blink for as long as the prompt is shown;
    // the badge does not, so that the white text still reads at the low point
    // of the blink over the pale sky, the clouds and the steps behind it.
    Object* prompt = Object::Create("StartObj", gmObj);
    prompt->SetLocalPosition({0.0f, 0.4f, -2.0f});
    SpriteObject("StartPlate", prompt, {0.0f, kPromptTextY, 0.0f}, "play/start_plate", 50);
    Object* blink = Object::Create("StartBlink", prompt);
    SpriteObject("StartHand", blink, {0.0f, 0.0f, 0.0f}, "play/start_prompt", 51);
    engine::Label* promptLabel =
        AddLabel(blink, "StartText", {0.0f, kPromptTextY, 0.0f}, "Tap to start", 36, {400, 60}, 52);
    promptLabel->color = Color::White();
    promptLabel_ = promptLabel->Owner();
    auto* shown = root->AddComponent<PlayRootShown>();
    shown->promptLabel = promptLabel_;
    shown->stageFromTitle = options_.everyStage;
    prompt->SetActive(false);
    engine::Tween::FadeTo(blink, 0.35f, 0.6, true).Loop(engine::LoopType::PingPong);

    // The top bar of the play screen, pinned to the top edge (below the notch
    // margin on tall screens) by the layout pass: the percent display at the
    // left (ones digit first, the sign after it) and the progress bar below it.
    Object* topBar = Object::Create("GmTopBar", root);
    ui->TopObj.emplace_back(topBar);
    Object* per = Object::Create("PerDigObj", topBar);
    per->SetLocalPosition({-2.2f, -0.45f, -2.0f});
    std::vector<engine::Handle<engine::Sprite>> perDigs;
    for (int i = 0; i < 3; ++i) {
        Object* digit = SpriteObject("PerDig" + std::to_string(i), per,
                                     {-0.28f * static_cast<float>(i), 0.0f, 0.0f}, "ui/num_0", 40);
        perDigs.emplace_back(digit->GetComponent<engine::Sprite>());
    }
    SpriteObject("PerSign", per, {0.28f, 0.0f, 0.0f}, "ui/percent", 40);
    Object* frame =
        SpriteObject("ProgressFrame", topBar, {-2.85f, -2.1f, -2.0f}, "play/progress_frame", 40);
    Object* fill = Object::Create("PerBar", topBar);
    fill->SetLocalPosition({-2.85f, frame->LocalPosition().y - 1.0f, -2.0f});
    engine::Sprite* fillSprite = AddSprite(fill, "play/progress_fill", 41);
    fillSprite->image.pivot = {0.5f, 0.0f};
    fill->SetLocalScale({2.0f, 0.0f});

    // The full-screen tap area, in front of everything in the world.
    Object* tapPoint = Object::Create("TapPoint", gmObj);
    tapPoint->SetLocalPosition({0.0f, 0.0f, -9.0f});
    auto* tapArea = tapPoint->AddComponent<engine::BoxArea>();
    tapArea->size = {40.0f, 40.0f};
    auto* tapMenu = tapPoint->AddComponent<GmMenu>();
    tapMenu->ParentObj = gmObj;

    // The result layer (canvas pixels of the 640 x 960 reference). The
    // rectangle ad shows at the bottom of the screen while the result is up
    // (300 x 250 points: up to about 450 canvas pixels high on a phone), so
    // the board and its buttons keep to the part of the screen above it: a
    // tap meant for Retry must never land on the ad.
    Object* result = Object::Create("ResultScene", root);
    result->SetLocalPosition({0.0f, 0.0f, -8.0f});
    result->AddComponent<engine::Canvas>();
    Object* back = SpriteObject("ResultBack", result, {0, 0, 0}, "play/gameover_backdrop", 0);
    Object* resultBoard =
        SpriteObject("RelustBoard", result, {0, kBoardY, 0}, "play/result_board", 1);
    resultBoard->SetLocalScale({kBoardScale, kBoardScale});
    // The board's art: a dark title text on the bright title band, then two
    // dark panels, one behind the state text (the lane's name is in red,
    // yellow or cyan, which all read on it, and the counts in cream) and one
    // for the balls.
    engine::Label* titleTxt = AddLabel(resultBoard, "TitleTxt", {0, 257, 0}, "", 34, {480, 100}, 2);
    titleTxt->color = kBoardInk;
    engine::Label* stateTxt =
        AddLabel(resultBoard, "StateTxt", {0, kStateTextY, 0}, "", 40, {380, 190}, 2);
    stateTxt->color = Color{1.0f, 0.98f, 0.94f, 1.0f};
    std::array<engine::Handle<Object>, 3> balls;
    std::array<engine::Handle<Object>, 3> ballTexts;
    for (int i = 0; i < 3; ++i) {
        const float x = -150.0f + 150.0f * static_cast<float>(i);
        const std::string lane(result_text::LaneName(i));
        // The empty socket a ball fills once its lane has been cleared; the
        // ball (gold, drawn in its own colours) covers it when it shows.
        SpriteObject("BallSlot" + std::to_string(i), resultBoard, {x, kBallY, 0}, "play/ball_slot",
                     2);
        balls[static_cast<std::size_t>(i)] = SpriteObject(
            "ResultBall" + std::to_string(i), resultBoard, {x, kBallY, 0}, "play/ball", 3);
        ballTexts[static_cast<std::size_t>(i)] =
            AddLabel(resultBoard, "ResultBallText" + std::to_string(i), {x, kBallTextY, 0}, lane,
                     24, {140, 36}, 3)
                ->Owner();
    }
    auto makeButton = [&](const std::string& name, const std::string& art, float x) {
        Object* button = Object::Create(name, result);
        button->SetLocalPosition({x, kResultButtonY, 0.0f});
        SpriteObject(name + "Face", button, {0, 0, 0}, art, 5);
        // The pressed look: the same picture darkened on top of the face.
        engine::Sprite* highlight = AddSprite(button, art, 6, Color{0.4f, 0.4f, 0.5f, 0.5f});
        highlight->SetEnabled(false);
        auto* area = button->AddComponent<engine::BoxArea>();
        area->size = {160.0f, 80.0f};
        auto* menu = button->AddComponent<GmMenu>();
        menu->ParentObj = gmObj;
        menu->InstObj = {gmObj, result};
        menu->sound = {sound->MouseDown, sound->MouseUp};
        return button;
    };
    makeButton("TopBtn", "play/btn_top", -180.0f);
    makeButton("RetryBtn", "play/btn_retry", 0.0f);
    makeButton("ShareBtn", "play/btn_share", 180.0f);
    Object* replay = makeButton("ReplayObj", "play/replay", 250.0f);
    replay->SetLocalPosition({250.0f, 420.0f, 0.0f});
    replay->GetComponent<engine::BoxArea>()->size = {96.0f, 96.0f};
    result->SetActive(false);

    // The manager, now that everything it refers to exists.
    GmMng* gm = gmObj->AddComponent<GmMng>();
    gm->MusicObj = musicObj;
    gm->Background = background;
    gm->ResultScene = result;
    gm->RelustBoard = resultBoard;
    gm->ResultBack = back;
    gm->StartObj = prompt;
    gm->Stage = stageTemplate;
    gm->Chara = chara;
    gm->Step = step;
    gm->TapPoint = tapArea;
    gm->TapObj = tapTemplate;
    gm->PerDigObj = per;
    gm->PerDigs = perDigs;
    gm->PerNums = ui->CmnNums;
    gm->PerBar = fill;
    gm->TitleTxt = titleTxt;
    gm->StateTxt = stateTxt;
    gm->ResultBall = balls;
    gm->ResultBallText = ballTexts;
    gm->ResultReplayObj = replay;

    // The layout pass records where the stage and the background belong.
    ui->GmStage = stageTemplate;
    ui->Background = background;

    // The autopilot runs after the play loop in each frame, so it sees the
    // beat the loop has just handled. It taps through the scene's pointer
    // input, as the host's own input does.
    if (options_.autoplayLane) {
        Object* pilotObj = Object::Create("Autopilot");
        auto* pilot = pilotObj->AddComponent<PlayAutopilot>();
        pilot->lane = *options_.autoplayLane;
        pilot->gm = gm;
        pilot->inject = [](bool press, engine::Vec2 world) {
            if (engine::Scene* scene = engine::Scene::Current()) {
                scene->Pointer().Queue(press ? engine::PointerInput::Action::Press
                                             : engine::PointerInput::Action::Release,
                                       world, true);
            }
        };
        autopilot_ = pilotObj;
    }
}

std::unique_ptr<PlayScreen> PlayScreen::BuildStandAlone(const PlayScreenOptions& options) {
    frontend::BuildCommonObjects();
    auto screen = std::make_unique<PlayScreen>(options);
    screen->Build();
    screen->UseStandAloneSceneSwitch();
    return screen;
}

void PlayScreen::Show() {
    // The root's PlayRootShown dresses the prompt and starts the stone count.
    GameScreen::Show();
}

void PlayScreen::UseStandAloneSceneSwitch() {
    GmMenu::toOtherScene.Clear();
    GmMenu::toOtherScene.Add([this](Object* /*switcher*/, Object* /*parent*/,
                                    const std::string& target) {
        if (target == "setGameScene") {
            // Hiding and showing the root runs the set-up again.
            Hide();
            Show();
            if (GmMng* gm = Manager()) {
                if (Object* resultLayer = gm->ResultScene.Get()) {
                    resultLayer->SetActive(false);
                }
            }
        } else {
            engine::Log("Back to the title: this session was started for one stage, so it ends");
            engine::Application::Quit();
        }
    });
}

void PlayScreen::UseSceneSwitch(LoadMng& cover) {
    GmMenu::toOtherScene.Clear();
    // Handles only: the hook outlives this screen and its scene.
    engine::Handle<LoadMng> load(&cover);
    engine::Handle<Object> root(Root());
    GmMenu::toOtherScene.Add(
        [load, root](Object* /*switcher*/, Object* /*parent*/, const std::string& target) {
            if (LoadMng* switcher = load.Get()) {
                switcher->toOtherScene(root.Get(), target);
            } else {
                engine::LogError("Error: the play screen's scene switch is gone");
            }
        });
}

GmMng* PlayScreen::Manager() const {
    Object* obj = manager_.Get();
    return obj != nullptr ? obj->GetComponent<GmMng>() : nullptr;
}

PlayAutopilot* PlayScreen::Autopilot() const {
    Object* obj = autopilot_.Get();
    return obj != nullptr ? obj->GetComponent<PlayAutopilot>() : nullptr;
}

bool PlayScreen::ResultShown() const {
    GmMng* gm = Manager();
    if (gm == nullptr) {
        return false;
    }
    Object* board = gm->RelustBoard.Get();
    return gm->resultFlag && board != nullptr && board->ActiveInHierarchy();
}

int PlayScreen::StonesThisRun() const {
    return StoredStones() - stonesAtStart;
}

std::string PlayScreen::Failure() const {
    const GmMng* gm = Manager();
    if (gm == nullptr || !Shown() || gm->Playable()) {
        return {};
    }
    return "stage " + std::to_string(GmMng::stgNo) + " has no playable chart (see the log)";
}

std::string PlayScreen::Report() const {
    return ResultShown() ? run_report::Json(StonesThisRun()) : std::string();
}
