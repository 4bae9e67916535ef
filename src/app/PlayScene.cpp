#include "app/PlayScene.h"

#include "app/command_line.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/DataMng.h"
#include "data/stored_keys.h"
#include "frontend/CharaScene.h"
#include "frontend/SoundMng.h"
#include "frontend/UiMng.h"
#include "music/music.h"
#include "platform/system/application.h"
#include "platform/engine/assets.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/canvas.h"
#include "platform/system/config.h"
#include "platform/system/files.h"
#include "platform/system/game_time.h"
#include "platform/headless/headless_host.h"
#include "platform/engine/label.h"
#include "platform/system/log.h"
#include "platform/system/random.h"
#include "platform/engine/scene.h"
#include "platform/sdl/sdl_host.h"
#include "platform/system/settings.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "platform/engine/tween.h"
#include "play/CharaMng.h"
#include "play/GmMenu.h"
#include "play/GmMng.h"
#include "play/GmStageData.h"
#include "play/GmStepMng.h"
#include "play/autopilot.h"
#include "play/result_text.h"
#include "services/CmnMng.h"
#include "services/RankingMng.h"

namespace tarnhill_app {

namespace {

using engine::Color;
using engine::Object;
using engine::Vec3;

// Where the staircase's first step and the climber stand, in world units:
// low on the screen, so that the 12 beats of steps shown ahead fit above.
constexpr Vec3 kStagePosition{0.0f, -3.0f, 0.0f};
// The climber's body (100 px, pivot at its centre) stands on the step's top
// face, which lies 0.1 above the step's centre.
constexpr float kCharaAboveStep = 0.55f;
// Contact areas: the climber's feet and each step's top face. Narrow, so that
// contact begins only in the last part of a beat's slide, when the step the
// climber lands on is right below it, and never with a step beside it.
constexpr engine::Vec2 kContactSize{0.3f, 0.1f};
constexpr float kStepTop = 0.1f;

int stonesAtStart = 0;

engine::SpriteImage Art(const std::string& name) {
    return {"art/" + name};
}

engine::Sprite* AddSprite(Object* object, const std::string& art, int order,
                          Color color = Color::White()) {
    auto* sprite = object->AddComponent<engine::Sprite>();
    sprite->image = Art(art);
    sprite->order = order;
    sprite->color = color;
    return sprite;
}

Object* SpriteObject(const std::string& name, Object* parent, Vec3 position, const std::string& art,
                     int order, Color color = Color::White()) {
    Object* object = Object::Create(name, parent);
    object->SetLocalPosition(position);
    AddSprite(object, art, order, color);
    return object;
}

engine::Label* AddLabel(Object* parent, const std::string& name, Vec3 position,
                        const std::string& text, int size, engine::Vec2 box, int order) {
    Object* object = Object::Create(name, parent);
    object->SetLocalPosition(position);
    auto* label = object->AddComponent<engine::Label>();
    label->text = text;
    label->fontSize = size;
    label->boxSize = box;
    label->order = order;
    return label;
}

// Switched on in the scene's first frame, after the layout pass of UiMng (an
// object created earlier starts earlier): it shows the play root, which builds
// the staircase, and labels the start prompt in the player's language.
class StageEntry : public engine::Component {
  public:
    engine::Handle<Object> playRoot;
    engine::Handle<engine::Label> promptLabel;

    void Start() override {
        if (engine::Label* label = promptLabel.Get()) {
            label->text =
                CmnMng::Lang == "Japanese"
                    ? "\xE3\x82\xBF\xE3\x83\x83\xE3\x83\x97\xE3\x81\xA7"
                      "\xE3\x82\xB9\xE3\x82\xBF\xE3\x83\xBC\xE3\x83\x88"  // タップでスタート
                    : "Tap to start";
        }
        stonesAtStart = engine::Settings::GetInt(std::string(Key::recStoneCnt), 0);
        if (Object* root = playRoot.Get()) {
            root->SetActive(true);
        }
    }
};

// The scene switch stands in until the title and its cover exist: "again"
// builds the staircase anew; "back to the title" ends the session, since a
// stage started from the command line has no title to go back to.
void InstallStandInSceneSwitch() {
    if (GmMenu::toOtherScene) {
        return;
    }
    GmMenu::toOtherScene = [](Object* /*switcher*/, Object* parent, const std::string& target) {
        if (target == "setGameScene") {
            if (Object* root = parent != nullptr ? parent->Parent() : nullptr) {
                stonesAtStart = engine::Settings::GetInt(std::string(Key::recStoneCnt), 0);
                root->SetActive(false);
                root->SetActive(true);
                if (GmMng* gm = parent->GetComponent<GmMng>()) {
                    if (Object* result = gm->ResultScene.Get()) {
                        result->SetActive(false);
                    }
                }
            }
        } else {
            engine::Log("Back to the title: this session was started for one stage, so it ends");
            engine::Application::Quit();
        }
    };
}

engine::AudioClipPtr LoadClipNow(const std::string& name) {
    engine::AudioClipPtr result;
    engine::Assets::Instance().LoadClip(
        name, [&result](engine::AudioClipPtr clip) { result = std::move(clip); });
    if (!result) {
        engine::Assets::Instance().WaitForClips(60.0);
    }
    return result;
}

std::string StageTrackName(int stage) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "music/stage%02d", stage);
    return buffer;
}

}  // namespace

std::optional<int> ParseAutoplayLane(const std::string& text) {
    if (text == "easy") {
        return 0;
    }
    if (text == "normal") {
        return 1;
    }
    if (text == "hard") {
        return 2;
    }
    if (text == "none") {
        return PlayAutopilot::kNoLane;
    }
    return std::nullopt;
}

void StartUpServices() {
    // The command line has loaded the configuration and opened the log
    // (app_options.cpp); the run itself needs the player's settings store.
    engine::Files::EnsureDirectory(engine::Files::DataDir());
    engine::Settings::EnsureOpen();
}

void PlayScene::Build(const PlaySceneOptions& options) {
    GmMng::stgNo = options.stage;
    InstallStandInSceneSwitch();

    // --- sounds first: the managers and the music object read them on creation
    std::vector<engine::AudioClipPtr> tracks(DataMng::StageCnt);
    if (DataMng::IsStage(options.stage)) {
        // Only the stage played is opened, and it streams: a whole track is tens of MB of samples.
        tracks[static_cast<std::size_t>(options.stage)] =
            engine::Assets::Instance().LoadStream(StageTrackName(options.stage));
    }

    // --- managers
    Object* managers = Object::Create("Managers");
    managers->SetActive(false);
    Object* stoneCounter = Object::Create("StoneCounter", managers);
    std::vector<engine::Handle<engine::Sprite>> stoneDigs;
    DataMng* data = managers->AddComponent<DataMng>();
    managers->AddComponent<CmnMng>();
    managers->AddComponent<RankingMng>();

    // --- layout manager and wardrobe
    Object* uiObj = Object::Create("UiMng");
    uiObj->SetActive(false);
    UiMng* ui = uiObj->AddComponent<UiMng>();
    CharaScene::BuildTables(*ui);

    // --- sound effects
    Object* soundObj = Object::Create("SoundMng");
    soundObj->SetActive(false);
    SoundMng* sound = soundObj->AddComponent<SoundMng>();
    for (std::string_view effect : SoundMng::kEffectNames) {
        Object* fx = Object::Create(std::string(effect), soundObj);
        auto* source = fx->AddComponent<engine::AudioSource>();
        source->SetClip(LoadClipNow("music/effects/" + std::string(effect)));
        *sound->EffectField(effect) = source;
    }
    Object* bgm = Object::Create("MainBgm", soundObj);
    auto* bgmSource = bgm->AddComponent<engine::AudioSource>();
    bgmSource->SetLoop(true);
    bgmSource->SetVolume(0.0f);
    sound->MainBgm = bgm;

    // --- the music object: its own source, one section on the play grid
    Object* musicObj = Object::Create(GmMng::kMusicName);
    musicObj->SetActive(false);
    auto* musicSource = musicObj->AddComponent<engine::AudioSource>();
    // Quiet during the warm-up; the start routine turns it up.
    musicSource->SetVolume(0.0f);
    musicSource->SetLoop(false);
    musicSource->SetClip(
        tracks[static_cast<std::size_t>(DataMng::IsStage(options.stage) ? options.stage : 0)]);
    Music* music = musicObj->AddComponent<Music>();
    Music::Section section(0, 4, 16, DataMng::StageBPM(options.stage).value_or(120));
    section.Name = "Play";
    music->SetSections({section});

    // The managers come up now, as the scene would load them.
    data->Tracks = tracks;
    data->CmnNums = ui->CmnNums;
    managers->SetActive(true);
    uiObj->SetActive(true);
    soundObj->SetActive(true);
    musicObj->SetActive(true);

    const float top = UiMng::scrnHeight > 0.0f ? UiMng::scrnHeight : 5.69f;

    // The stone counter at the top right: the gem, then five digits.
    stoneCounter->SetLocalPosition({2.0f, top - 0.45f, -2.0f});
    SpriteObject("StoneIcon", stoneCounter, {-0.55f, 0.0f, 0.0f}, "play/stone", 40);
    for (int i = 0; i < DataMng::kStoneDigits; ++i) {
        Object* slot =
            SpriteObject("StoneDig" + std::to_string(i), stoneCounter,
                         {1.0f - 0.28f * static_cast<float>(i), 0.0f, 0.0f}, "ui/num_0", 40);
        stoneDigs.emplace_back(slot->GetComponent<engine::Sprite>());
    }
    DataMng::stoneDigs = stoneDigs;
    data->StoneDigs = stoneDigs;
    DataMng::DispStoneCounter();

    // --- the play root
    Object* root = Object::Create("GmScene");
    root->SetActive(false);
    playRoot_ = root;
    Object* gmObj = Object::Create("GmMng", root);
    manager_ = gmObj;

    // The scrolling background: tiles 12.8 units tall, enough for the 33.28
    // units it moves down over a track plus a tall screen.
    Object* background = Object::Create("Background", root);
    background->SetLocalPosition({0.0f, 0.0f, 50.0f});
    for (int i = 0; i < 5; ++i) {
        SpriteObject("Sky" + std::to_string(i), background,
                     {0.0f, -6.4f + 12.8f * static_cast<float>(i), 0.0f}, "play/background", -100);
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

    // The climber, dressed from the stored choice, with its feet as the
    // contact area.
    const Vec3 charaAt{kStagePosition.x, kStagePosition.y + kCharaAboveStep, -1.0f};
    Object* chara = CharaScene::BuildFigure(*ui, "Chara", gmObj, charaAt, 0, 20);
    auto* feet = chara->AddComponent<engine::BoxArea>();
    feet->isTrigger = true;
    feet->size = kContactSize;
    feet->offset = {0.0f, kStepTop - kCharaAboveStep};
    chara->AddComponent<CharaMng>();

    // The tap marker template.
    Object* tapTemplate = Object::Create("TapObj", gmObj);
    AddSprite(tapTemplate, "play/tap_marker", 60, Color{1.0f, 1.0f, 1.0f, 0.8f});
    tapTemplate->SetActive(false);

    // The start prompt: a tapping hand that blinks, with its text.
    Object* prompt = SpriteObject("StartObj", gmObj, {0.0f, 0.4f, -2.0f}, "play/start_prompt", 50);
    engine::Label* promptLabel =
        AddLabel(prompt, "StartText", {0.0f, -0.95f, 0.0f}, "Tap to start", 36, {400, 60}, 51);
    prompt->SetActive(false);
    // It blinks for as long as it is shown.
    engine::Tween::FadeTo(prompt, 0.35f, 0.6, true).Loop(engine::LoopType::PingPong);

    // Percent display at the top left (ones digit first, the sign after it)
    // and the progress bar below it.
    Object* per = Object::Create("PerDigObj", gmObj);
    per->SetLocalPosition({-2.2f, top - 0.45f, -2.0f});
    std::vector<engine::Handle<engine::Sprite>> perDigs;
    for (int i = 0; i < 3; ++i) {
        Object* digit = SpriteObject("PerDig" + std::to_string(i), per,
                                     {-0.28f * static_cast<float>(i), 0.0f, 0.0f}, "ui/num_0", 40);
        perDigs.emplace_back(digit->GetComponent<engine::Sprite>());
    }
    SpriteObject("PerSign", per, {0.28f, 0.0f, 0.0f}, "ui/percent", 40);
    Object* frame = SpriteObject("ProgressFrame", gmObj, {-2.85f, top - 2.1f, -2.0f},
                                 "play/progress_frame", 40);
    Object* fill = Object::Create("PerBar", gmObj);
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

    // --- the result layer (canvas pixels of the 640 x 960 reference)
    Object* result = Object::Create("ResultScene");
    result->SetLocalPosition({0.0f, 0.0f, -8.0f});
    result->AddComponent<engine::Canvas>();
    Object* back = SpriteObject("ResultBack", result, {0, 0, 0}, "play/gameover_backdrop", 0);
    Object* resultBoard = SpriteObject("RelustBoard", result, {0, 60, 0}, "play/result_board", 1);
    engine::Label* titleTxt = AddLabel(resultBoard, "TitleTxt", {0, 257, 0}, "", 34, {480, 100}, 2);
    titleTxt->color = Color::White();
    engine::Label* stateTxt = AddLabel(resultBoard, "StateTxt", {0, 70, 0}, "", 40, {420, 180}, 2);
    stateTxt->color = Color{0.2f, 0.22f, 0.3f, 1.0f};
    std::array<engine::Handle<Object>, 3> balls;
    std::array<engine::Handle<Object>, 3> ballTexts;
    for (int i = 0; i < 3; ++i) {
        const float x = -150.0f + 150.0f * static_cast<float>(i);
        const std::string lane(result_text::LaneName(i));
        // The empty slot a ball fills once its lane has been cleared.
        SpriteObject("BallSlot" + std::to_string(i), resultBoard, {x, -110, 0}, "play/ball", 2,
                     Color{0.3f, 0.3f, 0.35f, 0.35f});
        balls[static_cast<std::size_t>(i)] = SpriteObject(
            "ResultBall" + std::to_string(i), resultBoard, {x, -110, 0}, "play/ball", 3);
        ballTexts[static_cast<std::size_t>(i)] =
            AddLabel(resultBoard, "ResultBallText" + std::to_string(i), {x, -168, 0}, lane, 24,
                     {140, 36}, 3)
                ->Owner();
    }
    auto makeButton = [&](const std::string& name, const std::string& art, float x) {
        Object* button = Object::Create(name, result);
        button->SetLocalPosition({x, -350.0f, 0.0f});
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

    // --- the manager, now that everything it refers to exists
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
    // beat the loop has just handled.
    if (options.autoplayLane) {
        Object* pilotObj = Object::Create("Autopilot");
        auto* pilot = pilotObj->AddComponent<PlayAutopilot>();
        pilot->lane = *options.autoplayLane;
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

    Object* entryObj = Object::Create("StageEntry");
    auto* entry = entryObj->AddComponent<StageEntry>();
    entry->playRoot = root;
    entry->promptLabel = promptLabel;
}

GmMng* PlayScene::Manager() const {
    Object* obj = manager_.Get();
    return obj != nullptr ? obj->GetComponent<GmMng>() : nullptr;
}

PlayAutopilot* PlayScene::Autopilot() const {
    Object* obj = autopilot_.Get();
    return obj != nullptr ? obj->GetComponent<PlayAutopilot>() : nullptr;
}

bool PlayScene::ResultShown() const {
    GmMng* gm = Manager();
    if (gm == nullptr) {
        return false;
    }
    Object* board = gm->RelustBoard.Get();
    return gm->resultFlag && board != nullptr && board->ActiveInHierarchy();
}

int PlayScene::StonesThisRun() const {
    return engine::Settings::GetInt(std::string(Key::recStoneCnt), 0) - stonesAtStart;
}

std::string PlayScene::ResultJson() const {
    nlohmann::ordered_json line;
    line["stage"] = GmMng::stgNo;
    line["lane"] = std::string(result_text::LaneName(GmMng::stgLv));
    line["steps"] = GmMng::stepScr;
    line["turns"] = GmMng::turnScr;
    line["percent"] = result_text::Percent(GmMng::stepCnt, GmMng::endCnt);
    line["cleared"] = GmMng::cleared;
    line["stones"] = StonesThisRun();
    return line.dump();
}

int RunStageHeadless(const StageRunOptions& options) {
    StartUpServices();
    engine::HeadlessHost host;
    PlayScene scene;
    PlaySceneOptions sceneOptions;
    sceneOptions.stage = options.stage;
    sceneOptions.autoplayLane = options.autoplayLane;
    scene.Build(sceneOptions);
    if (PlayAutopilot* pilot = scene.Autopilot()) {
        // Through the host's own injection, as a test's taps are.
        pilot->inject = [&host](bool press, engine::Vec2 world) {
            if (press) {
                host.PressAtWorld(world);
            } else {
                host.ReleaseAtWorld(world);
            }
        };
    }
    // The longest track is under 2.5 minutes; a run that has not ended by
    // then (a player who never starts it) stops there.
    const long long limit =
        options.frames > 0 ? options.frames : static_cast<long long>(60 * 60 * 5);
    long long frame = 0;
    bool reported = false;
    for (; frame < limit && !engine::Application::QuitRequested(); ++frame) {
        host.Step();
        if (!reported && scene.ResultShown()) {
            reported = true;
            std::printf("%s\n", scene.ResultJson().c_str());
            std::fflush(stdout);
            if (options.screenshot) {
                host.Renderer().RequestCapture(*options.screenshot);
            }
            // Let the result's own short routine finish (it resets the climber).
            host.Step(30);
            break;
        }
        if (options.screenshot && options.frames > 0 && frame + 2 == limit) {
            host.Renderer().RequestCapture(*options.screenshot);
        }
    }
    host.Quit();
    engine::Settings::Save();
    if (!reported) {
        std::fprintf(stderr, "tarnhill: the run did not end within %lld frames\n", limit);
        return options.frames > 0 ? 0 : 1;
    }
    return 0;
}

int RunStageDesktop(const StageRunOptions& options) {
    StartUpServices();
    engine::SdlHost host;
    engine::SdlHost::Options hostOptions;
    hostOptions.fullscreen = options.fullscreen;
    if (!host.Open(hostOptions)) {
        std::fprintf(stderr,
                     "tarnhill: no window could be opened; on a machine without a display run "
                     "it under Xvfb (xvfb-run -a tarnhill --stage N) or use --headless\n");
        return 1;
    }
    engine::Scene world;
    PlayScene scene;
    PlaySceneOptions sceneOptions;
    sceneOptions.stage = options.stage;
    sceneOptions.autoplayLane = options.autoplayLane;
    scene.Build(sceneOptions);
    int run = 0;
    if (options.screenshot && options.frames > 0) {
        // The capture is of frame N: run up to it, then ask for it.
        run += host.Run(world, static_cast<int>(options.frames - 1));
        if (!host.QuitRequested()) {
            host.RequestCapture(*options.screenshot);
            run += host.Run(world, 1);
        }
    } else if (options.screenshot) {
        // Without a frame count the capture is of the result board.
        while (!host.QuitRequested() && !engine::Application::QuitRequested() &&
               !scene.ResultShown()) {
            if (host.Run(world, 1) == 0) {
                break;
            }
            ++run;
        }
        if (scene.ResultShown()) {
            run += host.Run(world, 60);  // the new ball's fade
            host.RequestCapture(*options.screenshot);
            run += host.Run(world, 1);
        }
    } else {
        run = host.Run(world, static_cast<int>(options.frames));
    }
    if (scene.ResultShown()) {
        std::printf("%s\n", scene.ResultJson().c_str());
    }
    engine::Settings::Save();
    return 0;
}

int RunStageFromCommandLine(CommandLine& cl, bool headless) {
    const auto stage = cl.Integer("stage", 0, 0, DataMng::StageCnt - 1);
    if (!stage) {
        std::fprintf(stderr, "tarnhill: %s\n", cl.Error().c_str());
        return 2;
    }
    StageRunOptions options;
    options.stage = static_cast<int>(*stage);
    if (const auto lane = cl.Value("autoplay")) {
        options.autoplayLane = ParseAutoplayLane(*lane);
        if (!options.autoplayLane) {
            std::fprintf(stderr,
                         "tarnhill: --autoplay takes easy, normal, hard or none, not '%s'\n",
                         lane->c_str());
            return 2;
        }
    }
    const auto frames = cl.Integer("frames", 0, 0, 100'000'000);
    if (!frames) {
        std::fprintf(stderr, "tarnhill: %s\n", cl.Error().c_str());
        return 2;
    }
    options.frames = *frames;
    options.screenshot = cl.Value("screenshot");
    if (options.screenshot && options.screenshot->empty()) {
        std::fprintf(stderr, "tarnhill: --screenshot needs a file name\n");
        return 2;
    }
    options.fullscreen = cl.Has("fullscreen");
    return headless ? RunStageHeadless(options) : RunStageDesktop(options);
}

}  // namespace tarnhill_app
