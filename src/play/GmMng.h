// The play scene's manager: builds the staircase of the chosen stage each time
// the play scene is enabled, waits for the first tap to start the music, moves
// the staircase and the climber on every beat, judges the steps, ends the run
// on a miss or at the end of the chart, records it and shows the result.
//
// Geometry: one column is 1 world unit sideways, one half-beat 0.2 units up
// (moveRow); later steps lie 0.0001 units deeper per half-beat so that earlier
// steps draw in front of later ones.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/hook_list.h"
#include "platform/engine/label.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "platform/system/math.h"

class GmMng : public engine::Component {
  public:
    // --- authored
    engine::Handle<engine::Object> MusicObj;
    engine::Handle<engine::Object> Background;
    engine::Handle<engine::Object> ResultScene;
    engine::Handle<engine::Object> RelustBoard;
    engine::Handle<engine::Object> ResultBack;
    engine::Handle<engine::Object> StartObj;
    engine::Handle<engine::Object> Stage;
    engine::Handle<engine::Object> Chara;
    engine::Handle<engine::Object> Step;
    engine::Handle<engine::TouchArea> TapPoint;
    engine::Handle<engine::Object> TapObj;
    engine::Handle<engine::Object> PerDigObj;
    std::vector<engine::Handle<engine::Sprite>> PerDigs;  // ones digit first
    std::vector<engine::SpriteImage> PerNums;
    engine::Handle<engine::Object> PerBar;
    engine::Handle<engine::Label> TitleTxt;
    engine::Handle<engine::Label> StateTxt;
    std::array<engine::Handle<engine::Object>, 3> ResultBall;
    std::array<engine::Handle<engine::Object>, 3> ResultBallText;
    engine::Handle<engine::Object> ResultReplayObj;

    // --- the current staircase and run
    engine::Handle<engine::Object> stage;
    std::array<engine::Handle<engine::Object>, 3> stageChild;
    engine::Handle<engine::Object> tapObj;
    engine::Vec3 PerDigObjPosi;
    engine::Vec3 PerDigObjDef;
    engine::Vec3 StageMove;
    engine::Vec3 StartPosition;
    engine::Vec3 CharaDefPosi;
    engine::Vec3 CharaJumpPosi;
    float moveCol = 1.0f;
    float moveRow = 0.2f;
    float elapsedTime = 0.0f;
    bool touchFlag = false;
    bool procsFlag = false;
    bool resultFlag = false;

    // --- shared with the steps, the character, the buttons and other screens
    static int32_t stgNo;
    static int32_t stgLv;
    static int32_t stepScr;
    static int32_t turnScr;
    static int32_t stepCnt;
    static int32_t endCnt;
    static std::array<int32_t, 3> ChangePoint;
    static bool isPlaying;
    static bool cleared;

    // The result's calls into advertising, review and the point service;
    // each of those subsystems subscribes its part here, in the order the
    // result makes them.
    static engine::HookList<> resultPlugins;

    static constexpr const char* kMusicName = "MusicMng";
    static constexpr const char* kScreenshotName = "screenshotR.png";
    static constexpr float kMoveRow = 0.2f;
    static constexpr float kDepthPerHalfBeat = 0.0001f;

    GmMng() = default;
    // One play scene per game: never cloned.
    GmMng(const GmMng&) = delete;

    void Awake() override;     // creation: the character's and the display's homes
    void OnEnable() override;  // the set-up
    void Start() override;     // the music warm-up of the first start
    void Update() override;    // the play loop

    void defaultSet();
    void TapCtr();
    void PlayCtr();
    void TapObjDisable();
    void OverCtr(bool clear);
    void ResultPluginCtr();
    // The share of the last run's result (GmMenu.ShareCtr).
    void Share();

    // Where the result's screenshot is written and read from on this device.
    static std::string ScreenshotPath();

    // The set-up's parts, public for tests and the benchmark.
    void SetUp();
    // False when the last set-up found no playable chart for the stage.
    bool Playable() const { return playable_; }
    void BuildLane(int lane);

  private:
    bool playable_ = true;
    engine::Routine StartObjCtr();
    engine::Routine ScreenshotCtr();
    engine::Routine MoveToResult();
    void ShowPercent(int percent);
    engine::Object* Lane(int lane) const { return stageChild[static_cast<size_t>(lane)].Get(); }

    std::vector<float> depth_;
    engine::Handle<engine::Object> hardSource_;  // the hard source H of the lane build
    bool warmedUp_ = false;
};
