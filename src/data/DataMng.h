// The game's fixed tables and everything it remembers between launches.
//
// DataMng sits on the managers' object of the game scene. On creation it writes
// the first value of every settings-store key that is still missing, draws the
// stone counter and loads the unlock lists into the class-wide arrays below.
// Screens that unlock something change those arrays and call DataSave, which
// writes the lists back and loads them again.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/hook_list.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"

namespace engine {
class TouchArea;
}

// Hears how a save or load of the save-data transfer ended: the transfer
// screen (TransferMng) is one, on the object it hands to SaveStart/LoadStart.
class TransferReceiver {
  public:
    virtual ~TransferReceiver() = default;
    // `error`: "overlap" (the ID is taken) or the transport's error text on
    // failure, empty on success.
    virtual void SaveEndCtr(bool success, const std::string& error) = 0;
    // `reason`: "success", "nothing" (no document under the ID), the
    // transport's error text, or why the answer was not loaded.
    virtual void LoadEndCtr(bool success, const std::string& reason) = 0;
};

class DataMng : public engine::Component {
  public:
    // --- fixed tables
    static constexpr int StageCnt = 11;
    static constexpr int BodyCnt = 6;
    static constexpr int EyeCnt = 20;
    static constexpr int PartsCnt = 16;
    // Colours of the character palette (the look's colour choices index it).
    static constexpr int ColorCnt = 16;
    // [0] one treasure box, [1] all boxes at once, [2] one stage, [3] the colour palette.
    static constexpr std::array<int, 4> Price = {50, 300, 100, 200};
    // Tempo of each stage's track, in beats per minute.
    static constexpr std::array<int, StageCnt> BPM = {120, 150, 150, 170, 160, 145,
                                                      192, 150, 150, 150, 180};
    // Stage titles with the labels' markup: a second line is shown smaller.
    static const std::array<std::string_view, StageCnt> TitleJp;
    static const std::array<std::string_view, StageCnt> TitleEn;

    // A step carries a stone when a draw in [0, rate) is 0; one rate per lane
    // (Easy, Normal, Hard). The property check replaces them with the server's.
    static constexpr std::array<int, 3> kDefaultStoneRate = {30, 20, 10};
    static std::array<int, 3> stoneRate;

    // Stage lookups that refuse numbers outside 0 .. StageCnt - 1 instead of
    // reading past the tables.
    static bool IsStage(int stage) { return stage >= 0 && stage < StageCnt; }
    static std::optional<std::string_view> Title(int stage, bool japanese);
    static std::optional<int> StageBPM(int stage);
    // The title on one line, for share texts: the smaller second line joins the
    // first (directly in Japanese, after a blank in English), markup removed.
    static std::optional<std::string> ShareTitle(int stage, bool japanese);

    // --- set by the scene before the object is created
    // The 11 music tracks in stage order.
    std::vector<engine::AudioClipPtr> Tracks;
    // The five digit slots of the stone counter, ones digit first.
    std::vector<engine::Handle<engine::Sprite>> StoneDigs;
    // The ten shared digit images (the screen layout's digit set), image k
    // showing k; the stone counter is drawn with them.
    std::vector<engine::SpriteImage> CmnNums;

    // --- shared run-time state
    static engine::Handle<DataMng> mng;
    static std::vector<engine::AudioClipPtr> tracks;
    static std::vector<engine::Handle<engine::Sprite>> stoneDigs;
    static std::vector<engine::SpriteImage> cmnNums;
    // The touch area of the managers' object: while enabled it covers the
    // screen, so the buttons behind it get no touches.
    static engine::Handle<engine::TouchArea> cmnCover;
    // Country code of the connection, set by the launcher; "JP" enables the
    // Japan-only features. Empty until the launcher knows.
    static std::string Area;

    static std::vector<bool> stageOpen;
    static std::vector<bool> bodyOpen;
    static std::vector<bool> eyeOpen;
    static std::vector<bool> partsOpen;
    static int bodyOpenCnt;
    static int eyeOpenCnt;
    static int PartsOpenCnt;
    static bool palleteOpen;
    // bodyOpen, eyeOpen, partsOpen in that order, indexed by item kind.
    static std::array<std::vector<bool>*, 3> charaOpenList;

    // --- operations
    // First-run defaults, the stone counter and the first DataLoad.
    void Awake() override;
    void OnEnable() override;

    // Rebuilds the unlock arrays and counts from the settings store, writes the
    // first "recRewardPlayTime" when missing and starts a property check.
    void DataLoad();
    // Writes the four unlock lists from the arrays, then DataLoad.
    void DataSave();

    // --- the hand-over from the first start-up phase to the second
    // The checks that must pass before the game goes on (the launcher's server
    // checks). A subscriber takes the hand-over over: it runs its checks and
    // calls AdSetting itself once they pass. With nobody subscribed, the end of
    // the first start-up phase calls AdSetting at once.
    static engine::HookList<> startUpChecks;
    // The end of the first start-up phase (the managers are up and the layout
    // pass has run): the start-up checks if any subscribed, else AdSetting.
    static void EndFirstStartUpPhase();
    // The second start-up phase: the interstitial pacing, the point client's
    // set-up (pointClientSetUp), then the ad networks and the title (adInit).
    void AdSetting();
    // Interstitials skipped between counted ones once the game is up.
    static constexpr int kInstWaitCntAtStart = 2;
    // The point client marks itself available and, in Japan, starts; the
    // point service's client subscribes. With nobody subscribed, nothing happens.
    static engine::HookList<> pointClientSetUp;
    // The common manager's AdInit subscribes (it sits above this library).
    static engine::HookList<> adInit;

    // --- the save-data transfer through the maker's server
    static constexpr std::string_view kTransferPath = "appli/Tarnhill/TransferCheck.php";
    static constexpr double kLoadTimeoutSeconds = 5.0;
    // A save that never ends would keep the transfer screen waiting with its
    // close button hidden; past this it fails like any other lost connection.
    static constexpr double kSaveTimeoutSeconds = 30.0;
    // Uploads the transfer document under the ID `filename`; the end goes to
    // the TransferReceiver on `go`.
    void SaveStart(const std::string& filename, engine::Object* go);
    // Downloads the document under `filename` and, when it is a complete and
    // valid document, writes it in one transaction and runs DataLoad; anything
    // else changes nothing. The end goes to the TransferReceiver on `go`.
    void LoadStart(const std::string& filename, engine::Object* go);
    // The full address of the transfer script for a server address.
    static std::string TransferUrl(std::string_view launcherUrl);

    // Redraws the stone counter with the stored stone count.
    static constexpr int kStoneDigits = 5;
    static void DispStoneCounter();

  private:
    void WriteFirstRunDefaults();
    void StartPropertyCheck();
    engine::Routine PropertyCheckCtr();
    engine::Routine SaveCtr(std::string filename, engine::Handle<engine::Object> go);
    engine::Routine LoadCtr(std::string filename, engine::Handle<engine::Object> go);

    bool propertyCheckPending_ = false;
};
