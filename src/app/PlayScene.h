// The play scene, assembled in code the way the game's scene is authored: the
// managers (DataMng, CmnMng, RankingMng), the layout manager with the
// character's wardrobe, the sound effects, the music object, the play root
// with the staircase's templates, the climber, the tap area, the progress
// display and the result layer. Also the start-up of `tarnhill --stage N` on
// either host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/engine/handle.h"
#include "platform/engine/object.h"

class GmMng;
class PlayAutopilot;

namespace tarnhill_app {

struct PlaySceneOptions {
    int stage = 0;
    // 0 Easy, 1 Normal, 2 Hard, PlayAutopilot::kNoLane (-1) to start the run
    // and never turn; nullopt: no autopilot, the player plays.
    std::optional<int> autoplayLane;
};

class PlayScene {
  public:
    // Builds everything into the current scene. The play root stays off until
    // the first frame, when the layout pass has recorded the positions the
    // set-up reads; then it is switched on, which builds the staircase.
    // `inject` is the host's pointer input for the autopilot.
    void Build(const PlaySceneOptions& options);

    GmMng* Manager() const;
    engine::Object* PlayRoot() const { return playRoot_.Get(); }
    PlayAutopilot* Autopilot() const;
    // The result board is up (the run has ended and been recorded).
    bool ResultShown() const;
    // Stones picked up since the staircase was built.
    int StonesThisRun() const;

    // The one-line report of the run that ended:
    // {"stage": N, "lane": "EASY", "steps": n, "turns": n, "percent": n,
    //  "cleared": true, "stones": n}
    std::string ResultJson() const;

  private:
    engine::Handle<engine::Object> playRoot_;
    engine::Handle<engine::Object> manager_;
    engine::Handle<engine::Object> autopilot_;
};

// Options of `tarnhill --stage N`.
struct StageRunOptions {
    int stage = 0;
    std::optional<int> autoplayLane;
    std::optional<std::string> screenshot;  // capture file
    long long frames = 0;                   // 0: until the run's end (headless) or closed
    bool fullscreen = false;
};

class CommandLine;

// `tarnhill --stage N [--headless] [--autoplay LANE] [--frames N]
// [--screenshot FILE] [--fullscreen]`: checks the options, then runs the stage
// on the host asked for. Returns the exit status (2 for a bad option).
int RunStageFromCommandLine(CommandLine& cl, bool headless);

// Parses "easy", "normal", "hard" or "none"; nullopt for anything else.
std::optional<int> ParseAutoplayLane(const std::string& text);

// Opens the settings store of the data folder (the command line has loaded
// the configuration and the log already).
void StartUpServices();

// Headless: runs the stage in virtual time until the result board shows,
// prints the JSON line and returns 0 (1 when the run never ended).
int RunStageHeadless(const StageRunOptions& options);
// Desktop window: runs until it is closed (or `frames` frames).
int RunStageDesktop(const StageRunOptions& options);

}  // namespace tarnhill_app
