#include "play/GmMng.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "data/DataMng.h"
#include "data/Functions.h"
#include "data/stored_keys.h"
#include "frontend/SoundMng.h"
#include "frontend/UiMng.h"
#include "music/music.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/object.h"
#include "platform/engine/renderer.h"
#include "platform/engine/scene.h"
#include "platform/engine/touch.h"
#include "platform/engine/tween.h"
#include "platform/services/share_sheet.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/game_time.h"
#include "platform/system/log.h"
#include "platform/system/random.h"
#include "platform/system/settings.h"
#include "play/CharaMng.h"
#include "play/GmStageData.h"
#include "play/GmStepMng.h"
#include "play/result_text.h"
#include "services/CmnMng.h"
#include "services/RankingMng.h"

int32_t GmMng::stgNo = 0;
int32_t GmMng::stgLv = 0;
int32_t GmMng::stepScr = 0;
int32_t GmMng::turnScr = 0;
int32_t GmMng::stepCnt = 0;
int32_t GmMng::endCnt = 0;
std::array<int32_t, 3> GmMng::ChangePoint = {0, 0, 0};
bool GmMng::isPlaying = false;
bool GmMng::cleared = false;
engine::HookList<> GmMng::resultPlugins;

namespace {

std::string RecordKey(std::string_view key, int32_t stage) {
    return std::string(key) + std::to_string(stage);
}

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

engine::Vec3 Lerp3(engine::Vec3 a, engine::Vec3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// "not,not,clear" -> its three entries (missing ones read "not").
std::array<std::string, 3> SplitLaneRecord(const std::string& record) {
    std::array<std::string, 3> entries = {"not", "not", "not"};
    std::size_t start = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t comma = record.find(',', start);
        const std::string entry =
            record.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!entry.empty() || comma != std::string::npos || start < record.size()) {
            entries[i] = entry;
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return entries;
}

void SetSpriteColour(engine::Object* object, engine::Color colour) {
    if (object == nullptr) {
        return;
    }
    if (auto* sprite = object->GetComponent<engine::Sprite>()) {
        sprite->color = colour;
    }
    if (auto* label = object->GetComponent<engine::Label>()) {
        label->color = colour;
    }
}

engine::Color BallColour(std::size_t index) {
    if (index < UiMng::ballColors.size()) {
        return UiMng::ballColors[index];
    }
    // Until the layout's tables are in: grey for open lanes, gold for cleared.
    return index == 0 ? engine::Color{0.55f, 0.55f, 0.6f, 1.0f}
                      : engine::Color{1.0f, 0.8f, 0.2f, 1.0f};
}

}  // namespace

// ---------------------------------------------------------------- creation and set-up

void GmMng::Awake() {
    if (engine::Object* chara = Chara.Get()) {
        CharaDefPosi = chara->Position();
        CharaJumpPosi = {CharaDefPosi.x, CharaDefPosi.y + 0.4f, CharaDefPosi.z};
    }
    if (engine::Object* per = PerDigObj.Get()) {
        PerDigObjDef = per->LocalPosition();
    }
    RegisterOperation("MoveToResult", [this] { StartRoutine(MoveToResult()); });
    RegisterOperation("TapObjDisable", [this] { TapObjDisable(); });
}

void GmMng::OnEnable() {
    SetUp();
}

void GmMng::defaultSet() {
    engine::Destroy(stage.Get());
    stage.Reset();
}

void GmMng::SetUp() {
    // A fresh run: the climber heads right, no run end is under way, and taps wait
    // until the start routine enables the tap area.
    moveCol = 1.0f;
    moveRow = kMoveRow;
    cleared = false;
    resultFlag = false;
    isPlaying = false;
    if (engine::TouchArea* tap = TapPoint.Get()) {
        tap->SetEnabled(false);
    }
    // The previous run's staircase goes before the new one is built.
    if (engine::Object* old = stage.Get()) {
        engine::Destroy(old);
        stage.Reset();
    }
    // The percent display goes back home; ShowPercent shifts it as the number grows.
    PerDigObjPosi = PerDigObjDef;
    if (engine::Object* per = PerDigObj.Get()) {
        per->SetLocalPosition(PerDigObjPosi);
    }
    // A new staircase cloned from the stage template at the layout's place, and the
    // background back at the start of its scroll. StageMove starts where the clone
    // is, so the first beat slides it from there.
    engine::Object* templ = Stage.Get();
    if (templ == nullptr) {
        engine::LogError("Error: the play scene has no stage template");
        return;
    }
    engine::Object* clone = engine::Instantiate(*templ, Owner());
    clone->SetActive(true);
    clone->SetPosition(UiMng::GmStagePosi);
    stage = clone;
    if (engine::Object* bg = Background.Get()) {
        bg->SetPosition(UiMng::BackgroundPosi);
    }
    StageMove = clone->Position();
    // The new staircase's lanes, all active while their steps are built.
    stageChild = {clone->Find("Easy"), clone->Find("Normal"), clone->Find("Hard")};
    for (int lane = 0; lane < 3; ++lane) {
        if (engine::Object* obj = Lane(lane)) {
            obj->SetActive(true);
        }
    }
    // The last run's result goes away and the climber stands at its home again.
    if (engine::Object* board = RelustBoard.Get()) {
        board->SetActive(false);
    }
    if (engine::Object* result = ResultScene.Get()) {
        result->SetActive(false);
    }
    if (engine::Object* chara = Chara.Get()) {
        chara->SetPosition(CharaDefPosi);
    }
    // The stage's track on the music object's own source and the stage's tempo on
    // its first section; Music::Play applies the tempo when the run starts the track.
    if (engine::Object* musicObj = MusicObj.Get()) {
        if (auto* source = musicObj->GetComponent<engine::AudioSource>()) {
            if (stgNo >= 0 && static_cast<std::size_t>(stgNo) < DataMng::tracks.size()) {
                source->SetClip(DataMng::tracks[static_cast<std::size_t>(stgNo)]);
            } else {
                engine::LogError("Error: no music track for stage " + std::to_string(stgNo));
            }
            // The clear waits for the track's end: it must never wrap round.
            source->SetLoop(false);
        }
        if (auto* music = musicObj->GetComponent<Music>()) {
            if (const auto bpm = DataMng::StageBPM(stgNo)) {
                music->EditSections([&](std::vector<Music::Section>& sections) {
                    if (!sections.empty()) {
                        sections.front().Tempo = *bpm;
                    }
                });
            }
        }
    }
    // The new run's lane and counters.
    stgLv = 0;
    stepScr = 0;
    turnScr = 0;
    stepCnt = 0;
    // The stage's chart. The run is cleared on the beat of the last step, at half-beat
    // Bar x 8 - 2; the count is 1 on the first half-beat, hence the - 1. The lane builds
    // fill in the change points.
    playable_ = GmStageData::Init(stgNo);
    if (!playable_) {
        engine::LogError("Error: stage " + std::to_string(stgNo) + " has no playable chart");
    }
    endCnt = GmStageData::Bar * 8 - 1;
    ChangePoint = {0, 0, 0};
    // Progress bar and percent start empty.
    if (engine::Object* bar = PerBar.Get()) {
        bar->SetLocalScale({2.0f, 0.0f});
    }
    Functions::DispNumber(0, 3, PerDigs, {}, PerNums);
    // The depth of every half-beat, shared by the three lanes: later steps lie deeper,
    // so earlier ones draw in front.
    depth_.assign(static_cast<std::size_t>(std::max(endCnt, 0)), 0.0f);
    for (std::size_t t = 0; t < depth_.size(); ++t) {
        depth_[t] = static_cast<float>(t) * kDepthPerHalfBeat;
    }
    // The lanes, Easy, then Normal, then Hard: the Normal build finds the step where
    // Hard branches off (hardSource_) and the Hard build links its first step to it.
    hardSource_.Reset();
    if (GmStageData::Bar > 0) {
        BuildLane(0);
        BuildLane(1);
        BuildLane(2);
    }
    // Hard stays hidden until the play loop shows it ahead of its fork.
    if (engine::Object* hard = Lane(2)) {
        hard->SetActive(false);
    }
    // The start routine stops the warm-up, shows the start prompt and opens the taps.
    StartRoutine(StartObjCtr());
}

void GmMng::BuildLane(int lane) {
    const ChartLaneRows& rows = GmStageData::Lane(lane);
    engine::Object* laneObj = Lane(lane);
    engine::Object* templ = Step.Get();
    if (laneObj == nullptr || templ == nullptr || rows.empty()) {
        return;
    }
    const int32_t normalFirst = GmStageData::Normal.empty() ? -1 : GmStageData::Normal[0].time;
    const int32_t hardFirst = GmStageData::Hard.empty() ? -1 : GmStageData::Hard[0].time;
    const int rate = DataMng::stoneRate[static_cast<std::size_t>(std::clamp(lane, 0, 2))];

    GmStepMng* source = nullptr;
    const std::size_t count = rows.size();
    for (std::size_t i = 0; i < count; ++i) {
        const ChartRow& row = rows[i];
        engine::Object* obj = engine::Instantiate(*templ, laneObj);
        const float z = row.time >= 0 && static_cast<std::size_t>(row.time) < depth_.size()
                            ? depth_[static_cast<std::size_t>(row.time)]
                            : static_cast<float>(row.time) * kDepthPerHalfBeat;
        obj->SetLocalPosition(
            {moveCol * static_cast<float>(row.column), moveRow * static_cast<float>(row.time), z});
        GmStepMng* step = obj->GetComponent<GmStepMng>();
        step->No = row.time;
        step->Lv = lane;

        // Reveal links.
        if (i == 0) {
            source = step;
        } else {
            source->NextSteps.emplace_back(obj);
            if (lane == 0) {
                if (source->No != step->No) {
                    source = step;
                }
            } else if (i + 1 < count && rows[i + 1].time != row.time) {
                source = step;
            }
        }

        // Signs: they face the way the lane goes on.
        const bool turnsLeft = i + 1 < count && rows[i + 1].column < row.column;
        if (lane == 0 && row.time == normalFirst) {
            step->ShowSign(0, turnsLeft);
            ChangePoint[0] = row.time;
        }
        if (lane == 1) {
            if (row.time == hardFirst) {
                step->ShowSign(1, turnsLeft);
                hardSource_ = obj;
            }
            if (i == 0) {
                step->ShowSign(1, count > 1 && rows[1].column < row.column);
                step->changeFlag = true;
                ChangePoint[1] = row.time;
            }
        }
        if (lane == 2 && i == 0) {
            if (engine::Object* h = hardSource_.Get()) {
                h->GetComponent<GmStepMng>()->NextSteps.emplace_back(obj);
            }
            step->ShowSign(2, count > 1 && rows[1].column < row.column);
            step->changeFlag = true;
            ChangePoint[2] = row.time;
        }

        // Stones.
        const bool draw = engine::Random::Range(0, rate) == 0;
        step->SetStone(draw && !(lane == 0 && i == 0));

        // Initial reveal.
        if (lane != 2 && row.time <= GmStepMng::kRevealAhead) {
            step->DispRenderer();
            obj->SetActive(true);
            step->dispFlag = true;
        }
    }
}

// ---------------------------------------------------------------- start and taps

void GmMng::Start() {
    if (!warmedUp_) {
        warmedUp_ = true;
        // The first start plays the track for a moment so that the decoder and
        // the output are warm when the run begins; the start routine stops it.
        Music::Play(kMusicName, Music::CurrentSection() ? Music::CurrentSection()->Name : "");
    }
}

engine::Routine GmMng::StartObjCtr() {
    co_await engine::WaitSeconds(1.0);
    if (Music::IsPlaying()) {
        Music::Stop();
        if (engine::Object* musicObj = MusicObj.Get()) {
            if (auto* source = musicObj->GetComponent<engine::AudioSource>()) {
                source->SetVolume(1.0f);
            }
        }
    }
    co_await engine::WaitSeconds(2.0);
    // Without a chart there is nothing to climb: the run is not offered, so
    // it can neither start nor end as a clear of nothing.
    if (!playable_) {
        co_return;
    }
    if (!isPlaying) {
        if (engine::Object* prompt = StartObj.Get()) {
            prompt->SetActive(true);
        }
    }
    if (engine::TouchArea* tap = TapPoint.Get()) {
        tap->SetEnabled(true);
    }
}

void GmMng::PlayCtr() {
    if (engine::Object* prompt = StartObj.Get()) {
        prompt->SetActive(false);
    }
    Music::Play(kMusicName, Music::CurrentSection() ? Music::CurrentSection()->Name : "");
    isPlaying = true;
}

void GmMng::TapCtr() {
    if (!isPlaying) {
        PlayCtr();
        return;
    }
    if (!touchFlag || procsFlag) {
        return;
    }
    moveCol = -moveCol;
    if (engine::Object* chara = Chara.Get()) {
        const engine::Vec2 s = chara->LocalScale();
        chara->SetLocalScale({-s.x, s.y});
    }
    turnScr += 1;
    procsFlag = true;
    if (engine::Object* old = tapObj.Get()) {
        engine::Destroy(old);
    }
    tapObj.Reset();
    if (engine::Object* templ = TapObj.Get()) {
        const engine::Vec2 p = engine::Pointer::WorldPosition();
        engine::Object* marker = engine::Instantiate(*templ, Owner());
        marker->SetActive(true);
        marker->SetPosition({p.x, p.y, -3.0f});
        tapObj = marker;
        // The removal is a delayed call on the main thread: a value tween of
        // the marker's lifetime, owned by the manager.
        engine::Tween::Value(Owner(), 0.0f, 1.0f, 1.5 * Music::MusicTimeUnit(), [](float) {
        }).OnComplete(Owner(), "TapObjDisable");
    }
}

void GmMng::TapObjDisable() {
    // Whichever marker is current now goes, even one made by a later tap.
    if (engine::Object* marker = tapObj.Get()) {
        engine::Destroy(marker);
    }
    tapObj.Reset();
}

// ---------------------------------------------------------------- the play loop

void GmMng::ShowPercent(int percent) {
    Functions::DispNumber(percent, 3, PerDigs, {}, PerNums);
    PerDigObjPosi = PerDigObjDef;
    PerDigObjPosi.x += result_text::PercentShift(percent);
    if (engine::Object* per = PerDigObj.Get()) {
        per->SetLocalPosition(PerDigObjPosi);
    }
}

void GmMng::Update() {
    engine::Object* chara = Chara.Get();
    CharaMng* charaMng = chara != nullptr ? chara->GetComponent<CharaMng>() : nullptr;
    if (isPlaying) {
        // Time since the last beat, for the hop and the slide.
        elapsedTime += static_cast<float>(engine::Time::DeltaTime());
        // Every half-beat (units 0 and 2 of a beat) counts towards the chart's end and
        // moves the progress bar and the percent on.
        if (Music::IsJustChanged() && (Music::Just().Unit == 0 || Music::Just().Unit == 2)) {
            stepCnt += 1;
            if (engine::Object* bar = PerBar.Get()) {
                const float fill =
                    endCnt > 0 ? static_cast<float>(stepCnt) / static_cast<float>(endCnt) * 200.0f
                               : 0.0f;
                bar->SetLocalScale({2.0f, fill});
            }
            ShowPercent(result_text::Percent(stepCnt, endCnt));
        }
        // Every beat: the staircase takes its next slide, one column against the climber's
        // direction and one beat down; a new turn may be made and the hop starts again
        // from home. On the beat after a change point the climber stands in one lane, so
        // the lanes it did not take are hidden.
        if (Music::IsJustChangedBeat()) {
            StartPosition = StageMove;
            StageMove = {StageMove.x - moveCol, StageMove.y - 2.0f * moveRow, StageMove.z};
            elapsedTime = 0.0f;
            procsFlag = false;
            if (chara != nullptr) {
                chara->SetPosition(CharaDefPosi);
            }
            if (stepCnt == ChangePoint[1] + 1) {
                if (stgLv != 0) {
                    if (engine::Object* easy = Lane(0)) {
                        easy->SetActive(false);
                    }
                } else {
                    if (engine::Object* normal = Lane(1)) {
                        normal->SetActive(false);
                    }
                    if (engine::Object* hard = Lane(2)) {
                        hard->SetActive(false);
                    }
                }
            }
            if (stepCnt == ChangePoint[2] + 1) {
                if (engine::Object* lane = Lane(stgLv == 1 ? 2 : 1)) {
                    lane->SetActive(false);
                }
            }
        }
        // On Normal, the Hard lane shows together with the reveal of its first steps,
        // ahead of its fork; a run on another lane never shows it.
        if (stepCnt + GmStepMng::kRevealAhead == ChangePoint[2] && stgLv == 1) {
            if (engine::Object* hard = Lane(2)) {
                hard->SetActive(true);
            }
        }
        // The background scrolls down with the track, 33.28 units over its whole length.
        if (engine::Object* bg = Background.Get()) {
            engine::AudioSource* source = Music::CurrentSource();
            const float length =
                source != nullptr && source->Clip() ? source->Clip()->length() : 0.0f;
            const float y = length > 0.0f ? Music::AudioTimeSec() / length * -33.28f : 0.0f;
            bg->SetPosition({0.0f, y, bg->Position().z});
        }
        // The hop: up to the jump top over two units, then down again. The descent divides
        // by four units, so it starts from half-way. Turns count once a hop has passed
        // its top.
        const float u = static_cast<float>(Music::MusicTimeUnit());
        if (chara != nullptr && u > 0.0f) {
            if (elapsedTime < 2.0f * u) {
                chara->SetPosition(
                    Lerp3(CharaDefPosi, CharaJumpPosi, Clamp01(elapsedTime / (2.0f * u))));
            } else {
                chara->SetPosition(
                    Lerp3(CharaJumpPosi, CharaDefPosi, Clamp01(elapsedTime / (4.0f * u))));
                touchFlag = true;
            }
        }
        // The staircase slides to its new place over one beat (four units).
        if (engine::Object* st = stage.Get(); st != nullptr && u > 0.0f) {
            st->SetPosition(Lerp3(StartPosition, StageMove, Clamp01(elapsedTime / (4.0f * u))));
        }
        // The clear, on the beat of the last step: no more taps, nothing moves, and the
        // result waits for the track to end (below).
        if (stepCnt >= endCnt) {
            if (engine::TouchArea* tap = TapPoint.Get()) {
                tap->SetEnabled(false);
            }
            touchFlag = false;
            isPlaying = false;
            cleared = true;
        }
        // Half a unit after each beat the climber must have touched a step during that
        // beat, or it walked into the air and the run is lost. Either way the contact
        // flag starts over for the next beat.
        if (Music::IsNearChanged() && Music::Near().Unit == 1 && charaMng != nullptr) {
            if (isPlaying && !charaMng->triggerFlag) {
                isPlaying = false;
                resultFlag = true;
                Music::Stop();
                OverCtr(false);
            }
            charaMng->triggerFlag = false;
        }
    }
    if (!Music::IsPlaying() && cleared && !resultFlag) {
        resultFlag = true;
        OverCtr(true);
        engine::Log(std::string("b: ") +
                    (charaMng != nullptr && charaMng->triggerFlag ? "True" : "False"));
    }
}

// ---------------------------------------------------------------- run end and result

void GmMng::OverCtr(bool clear) {
    // No taps once the run has ended.
    if (engine::TouchArea* tap = TapPoint.Get()) {
        tap->SetEnabled(false);
    }
    // The ending animation: a clear flies the climber up off the screen, a game over
    // tips it and drops it. The result follows when the move ends, at once without a
    // character.
    if (engine::Object* chara = Chara.Get()) {
        const engine::Vec3 at = chara->Position();
        if (clear) {
            SoundMng::PlayEffect(SoundMng::gameClear);
            engine::Tween::MoveTo(chara, {at.x, UiMng::scrnHeight, at.z}, 1.5)
                .OnComplete(Owner(), "MoveToResult");
            engine::Tween::FadeTo(chara, 0.0f, 1.5, true);
            engine::Tween::ScaleTo(chara, {0.2f, 0.2f}, 1.5);
        } else {
            SoundMng::PlayEffect(SoundMng::gameOver);
            engine::Tween::RotateTo(chara, moveCol * -160.0f, 0.3).Delay(0.3);
            engine::Tween::MoveTo(chara, {at.x, -1.2f - UiMng::scrnHeight, at.z}, 0.5)
                .Delay(0.8)
                .OnComplete(Owner(), "MoveToResult");
        }
    } else {
        StartRoutine(MoveToResult());
    }
    // The backdrop behind the result marks a game over.
    if (engine::Object* back = ResultBack.Get()) {
        back->SetActive(!clear);
    }
    // The screenshot for sharing, taken a moment later while the animation runs.
    StartRoutine(ScreenshotCtr());
    CmnMng::HideBannerAd();
    // The result texts: the stage title in the player's language, the lane reached
    // with its steps and turns.
    const bool japanese = CmnMng::Lang == "Japanese";
    if (engine::Label* title = TitleTxt.Get()) {
        title->text = std::string(DataMng::Title(stgNo, japanese).value_or(""));
    }
    if (engine::Label* state = StateTxt.Get()) {
        state->text = result_text::StateText(stgLv, stepScr, turnScr);
    }
    // The run goes into the stage's and the overall records; the new totals go to the
    // leaderboards.
    auto add = [](const std::string& key, int value) {
        const int total = engine::Settings::GetInt(key, 0) + value;
        engine::Settings::SetInt(key, total);
        return total;
    };
    add(RecordKey(Key::recStageStep, stgNo), stepScr);
    add(RecordKey(Key::recStageTurn, stgNo), turnScr);
    add(RecordKey(Key::recStagePlay, stgNo), 1);
    const int totalStep = add(std::string(Key::recTotalStep), stepScr);
    const int totalTurn = add(std::string(Key::recTotalTurn), turnScr);
    RankingMng::ReportScore(totalStep, totalTurn);
    // The balls show which lanes of this stage were ever cleared; a first clear by this
    // run lights its ball up when the result shows (MoveToResult).
    const auto entries = SplitLaneRecord(
        engine::Settings::GetString(RecordKey(Key::recStageLv, stgNo), "not,not,not"));
    for (std::size_t i = 0; i < 3; ++i) {
        const bool open = entries[i] == "not";
        SetSpriteColour(ResultBallText[i].Get(), BallColour(open ? 0 : 1));
        SetSpriteColour(ResultBall[i].Get(),
                        open ? engine::Color{1, 1, 1, 0} : engine::Color::White());
    }
}

engine::Routine GmMng::ScreenshotCtr() {
    co_await engine::WaitSeconds(0.9);
    const std::string path = ScreenshotPath();
    engine::Scene* scene = engine::Scene::Current();
    engine::Renderer* renderer = scene != nullptr ? scene->GetRenderer() : nullptr;
    if (renderer == nullptr || !renderer->RequestCapture(path)) {
        engine::LogWarning("Failed: screenshot " + path);
    }
}

std::string GmMng::ScreenshotPath() {
    switch (engine::Device::Platform()) {
        case engine::DevicePlatform::Android:
            return (engine::Files::PersistentDataPath() / kScreenshotName).string();
        case engine::DevicePlatform::IPhone:
        case engine::DevicePlatform::Desktop:
            break;
    }
    // The temporary folder, which the quit clean-up empties of screenshots.
    const auto dir = engine::Files::TemporaryCachePath();
    engine::Files::EnsureDirectory(dir);
    return (dir / kScreenshotName).string();
}

engine::Routine GmMng::MoveToResult() {
    // The result board first, then advertising, the review prompt and the point
    // service have their turn.
    if (engine::Object* replay = ResultReplayObj.Get()) {
        replay->SetActive(false);
    }
    if (engine::Object* result = ResultScene.Get()) {
        result->SetActive(true);
    }
    if (engine::Object* board = RelustBoard.Get()) {
        board->SetActive(true);
    }
    ResultPluginCtr();
    // A first clear of this lane is recorded and its ball lights up.
    const std::string key = RecordKey(Key::recStageLv, stgNo);
    auto entries = SplitLaneRecord(engine::Settings::GetString(key, "not,not,not"));
    const std::size_t lv = static_cast<std::size_t>(std::clamp(stgLv, 0, 2));
    if (cleared && entries[lv] == "not") {
        entries[lv] = "clear";
        engine::Settings::SetString(key, entries[0] + "," + entries[1] + "," + entries[2]);
        if (engine::Object* ball = ResultBall[lv].Get()) {
            engine::Tween::FadeTo(ball, 1.0f, 1.0).Delay(0.2);
        }
        if (engine::Object* text = ResultBallText[lv].Get()) {
            engine::Tween::ColorTo(text, BallColour(1), 1.0).Delay(0.2);
        }
    }
    // A moment with the result on screen before the climber is reset.
    co_await engine::WaitSeconds(0.2);
    // The ending animation and the turns are undone (mirroring, tilt and fades), so the
    // next run starts with an upright, unmirrored, opaque climber.
    if (engine::Object* chara = Chara.Get()) {
        engine::Tween::Stop(chara, true);
        chara->SetLocalScale({1.0f, 1.0f});
        chara->SetLocalRotationZ(0.0f);
        std::vector<engine::Drawable*> drawables;
        chara->GetComponentsInChildren(drawables, true);
        for (engine::Drawable* d : drawables) {
            d->color.a = 1.0f;
        }
    }
}

void GmMng::ResultPluginCtr() {
    // The ads come first (the interstitial or video, then the rectangle), so
    // the review prompt and the point report subscribed below follow them.
    CmnMng::ResultAdCtr();
    resultPlugins.Call();
}

void GmMng::Share() {
    const bool japanese = CmnMng::Lang == "Japanese";
    const std::string title = DataMng::ShareTitle(stgNo, japanese).value_or("");
    const std::string text = result_text::ShareText(japanese, title, stgLv, stepScr, turnScr,
                                                    result_text::Percent(stepCnt, endCnt),
                                                    engine::Config::GetString("ShortLink"));
    const std::string path = ScreenshotPath();
    if (!engine::ShareSheet::Active().Share(text, "", path)) {
        engine::LogWarning("Failed: share");
    }
}
