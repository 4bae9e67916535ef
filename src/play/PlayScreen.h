// The play screen, assembled in code the way the game's scene is authored: the
// music object, the play root with the staircase's templates, the climber, the
// tap area, the progress display, the stone counter and the result layer. It
// needs the common objects (frontend/CommonObjects.h) built first: the
// managers, the layout manager with the wardrobe, and the sound effects.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/game_screen.h"
#include "platform/engine/handle.h"
#include "platform/engine/object.h"
#include "platform/system/math.h"

class GmMng;
class LoadMng;
class PlayAutopilot;

struct PlayScreenOptions {
    int stage = 0;
    // 0 Easy, 1 Normal, 2 Hard, PlayAutopilot::kNoLane (-1) to start the run
    // and never turn; nullopt: no autopilot, the player plays.
    std::optional<int> autoplayLane;
    // In the hub the stage is chosen on the title at run time
    // (StartMng::SelectNo, read into GmMng::stgNo whenever the play root is
    // shown): every stage's track is opened, as a stream, so the one chosen
    // is there when the play scene shows.
    bool everyStage = false;
};

class PlayScreen : public engine::GameScreen {
  public:
    explicit PlayScreen(PlayScreenOptions options = {}) : options_(options) {}

    // A stage started on its own (`tarnhill --stage N`): builds the common
    // objects, then the play screen with the stand-alone scene switch. Show
    // it after the first frame.
    static std::unique_ptr<PlayScreen> BuildStandAlone(const PlayScreenOptions& options);

    std::string_view Name() const override { return "GmScene"; }

    // Builds everything into the current scene. The play root stays hidden
    // until Show(), which must come after the layout pass of UiMng has
    // recorded the positions the set-up reads (the first frame); showing it
    // builds the staircase.
    void Build() override;
    void Show() override;

    // A stage started on its own, with no title to go back to: "RetryBtn"
    // builds the staircase anew behind the same screen, "TopBtn" ends the
    // session. Until the scene switch exists, every run of a stage uses this.
    void UseStandAloneSceneSwitch();
    // In the hub: "RetryBtn" and "TopBtn" lower `cover` and switch from the
    // play root to the play scene again or to the title.
    void UseSceneSwitch(LoadMng& cover);

    GmMng* Manager() const;
    PlayAutopilot* Autopilot() const;
    // The result board is up (the run has ended and been recorded).
    bool ResultShown() const;
    // Stones picked up since the staircase was built.
    int StonesThisRun() const;

    // The run is over once its result shows; the report is the run's one JSON
    // line (run_report.h).
    bool RunOver() const override { return ResultShown(); }
    std::string Report() const override;
    std::string Failure() const override;

  private:
    PlayScreenOptions options_;
    engine::Handle<engine::Object> manager_;
    engine::Handle<engine::Object> autopilot_;
    engine::Handle<engine::Object> promptLabel_;
};
