/*
 * Fills in every missing settings key, mirrors the stored unlock lists in class-wide arrays and
 * moves start-up from its first phase to its second. Awake must run before the statics are used:
 * it publishes the instance and copies the scene's tables, writes the defaults, draws the counter
 * and ends in DataLoad. The settings store is the authority, so DataSave writes the arrays out and
 * reloads them, and an array change that was not saved is lost at the next DataLoad. DataLoad also
 * requests a property check, which runs as a routine and waits for OnEnable if the component is
 * inactive.
 */
#include "data/DataMng.h"

#include <chrono>

#include "data/Functions.h"
#include "data/date_text.h"
#include "data/device_locale.h"
#include "data/property_check.h"
#include "data/stored_keys.h"
#include "data/unlock_list.h"
#include "platform/engine/touch_area.h"
#include "platform/system/device.h"
#include "platform/system/http.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"

using engine::Settings;

std::array<int, 3> DataMng::stoneRate = DataMng::kDefaultStoneRate;
engine::Handle<DataMng> DataMng::mng;
std::vector<engine::AudioClipPtr> DataMng::tracks;
std::vector<engine::Handle<engine::Sprite>> DataMng::stoneDigs;
std::vector<engine::SpriteImage> DataMng::cmnNums;
engine::Handle<engine::TouchArea> DataMng::cmnCover;
std::string DataMng::Area;
std::vector<bool> DataMng::stageOpen;
std::vector<bool> DataMng::bodyOpen;
std::vector<bool> DataMng::eyeOpen;
std::vector<bool> DataMng::partsOpen;
int DataMng::bodyOpenCnt = 0;
int DataMng::eyeOpenCnt = 0;
int DataMng::PartsOpenCnt = 0;
bool DataMng::palleteOpen = false;
// Null until the first DataLoad, so nothing may go through these pointers before Awake has run.
std::array<std::vector<bool>*, 3> DataMng::charaOpenList = {nullptr, nullptr, nullptr};
engine::HookList<> DataMng::startUpChecks;
engine::HookList<> DataMng::pointClientSetUp;
engine::HookList<> DataMng::adInit;

namespace {

// The key constants are string views, which do not convert to std::string implicitly.
std::string K(std::string_view key) {
    return std::string(key);
}

void SetIntIfMissing(std::string_view key, int value) {
    if (!Settings::HasKey(K(key))) {
        Settings::SetInt(K(key), value);
    }
}

void SetStringIfMissing(std::string_view key, const std::string& value) {
    if (!Settings::HasKey(K(key))) {
        Settings::SetString(K(key), value);
    }
}

// Writes the first list when missing, then lengthens a stored list that has
// fewer entries than there are items (items added since it was written).
void PrepareItemList(std::string_view key, int count) {
    // The second argument is how many leading entries start open: one item here, two for the
    // stages.
    SetStringIfMissing(key, UnlockList::FirstValue(count, 1));
    const std::string stored = Settings::GetString(K(key));
    // A stored list that is already long enough is left untouched, so this can run at every launch
    // without losing unlocks.
    if (UnlockList::CountEntries(stored) < count) {
        Settings::SetString(K(key), UnlockList::Lengthen(stored, count));
    }
}

std::chrono::year_month_day LocalToday() {
    const engine::DeviceTime now = engine::Device::LocalNow();
    return std::chrono::year{now.year} / std::chrono::month{static_cast<unsigned>(now.month)} /
           std::chrono::day{static_cast<unsigned>(now.day)};
}

}  // namespace

void DataMng::Awake() {
    WriteFirstRunDefaults();
}

void DataMng::OnEnable() {
    // A check asked for while the component could not run routines (during its
    // own creation, or while its object was inactive) goes out now.
    if (propertyCheckPending_) {
        propertyCheckPending_ = false;
        StartRoutine(PropertyCheckCtr());
    }
}

void DataMng::WriteFirstRunDefaults() {
    // The statics are filled before anything else because DispStoneCounter, called further down,
    // is static and draws from these copies, not from the members.
    mng = this;
    tracks = Tracks;
    stoneDigs = StoneDigs;
    cmnNums = CmnNums;
    cmnCover = GetComponent<engine::TouchArea>();

    SetIntIfMissing(Key::recTotalStep, 0);
    SetIntIfMissing(Key::recTotalTurn, 0);
    SetIntIfMissing(Key::recStoneCnt, 0);

    // Stages 0 and 1 are open from the start.
    SetStringIfMissing(Key::setStageOpen, UnlockList::FirstValue(StageCnt, 2));

    for (int stage = 0; stage < StageCnt; ++stage) {
        SetIntIfMissing(StageKey(Key::recStageStep, stage), 0);
        SetIntIfMissing(StageKey(Key::recStageTurn, stage), 0);
        SetIntIfMissing(StageKey(Key::recStagePlay, stage), 0);
        SetStringIfMissing(StageKey(Key::recStageLv, stage), "not,not,not");
    }

    PrepareItemList(Key::setCharaBodyOpen, BodyCnt);
    PrepareItemList(Key::setCharaEyeOpen, EyeCnt);
    PrepareItemList(Key::setCharaPartsOpen, PartsCnt);

    SetIntIfMissing(Key::setCharaBody, 0);
    SetIntIfMissing(Key::setCharaEye, 0);
    SetIntIfMissing(Key::setCharaParts, 0);
    SetIntIfMissing(Key::setColorBody, 0);
    SetIntIfMissing(Key::setColorEye, 0);
    SetIntIfMissing(Key::setColorParts, 0);

    SetStringIfMissing(Key::setColorPalleteOpen, "False");

    // Only a warning: a digit without an image leaves its slot blank. With nine images, 0 to 8 are
    // drawn and a 9 is not.
    if (cmnNums.size() < 10) {
        engine::LogWarning("Failed: the stone counter has " + std::to_string(cmnNums.size()) +
                           " of the 10 digit images");
    }
    // Needs the recStoneCnt default written above as well as the copied slots and images.
    DispStoneCounter();

    SetIntIfMissing(Key::setReviewCnt, 5);

    // Comes last because DataLoad decodes the lists whose first values were written above.
    DataLoad();
}

void DataMng::DataLoad() {
    // Each decode replaces the whole array, and for the three item kinds it also sets the count of
    // open entries.
    stageOpen = UnlockList::Decode(Settings::GetString(K(Key::setStageOpen)), StageCnt);
    bodyOpen =
        UnlockList::Decode(Settings::GetString(K(Key::setCharaBodyOpen)), BodyCnt, &bodyOpenCnt);
    eyeOpen = UnlockList::Decode(Settings::GetString(K(Key::setCharaEyeOpen)), EyeCnt, &eyeOpenCnt);
    partsOpen =
        UnlockList::Decode(Settings::GetString(K(Key::setCharaPartsOpen)), PartsCnt, &PartsOpenCnt);

    // The stored text is yesterday at midnight in the device locale's pattern: on 1 March 2024 a
    // ja-JP device gets "2024/02/29 0:00:00". A value already stored stays.
    SetStringIfMissing(Key::recRewardPlayTime,
                       DateText::Format(DateText::DayBefore(LocalToday()), DeviceLocale()));

    StartPropertyCheck();

    // DataSave does not write this flag, so a change to it must be stored under its key first or
    // the next load puts the old value back.
    palleteOpen = UnlockList::ParseWord(Settings::GetString(K(Key::setColorPalleteOpen)));
    // The pointers refer to the static vectors themselves, so they stay valid when a later load
    // assigns new contents.
    charaOpenList = {&bodyOpen, &eyeOpen, &partsOpen};
}

void DataMng::DataSave() {
    Settings::SetString(K(Key::setStageOpen), UnlockList::Encode(stageOpen));
    Settings::SetString(K(Key::setCharaBodyOpen), UnlockList::Encode(bodyOpen));
    Settings::SetString(K(Key::setCharaEyeOpen), UnlockList::Encode(eyeOpen));
    Settings::SetString(K(Key::setCharaPartsOpen), UnlockList::Encode(partsOpen));
    // Reloading brings the open counts in line with the arrays just written. It also means that
    // each save requests another property check.
    DataLoad();
}

void DataMng::DispStoneCounter() {
    // A stored 42 puts 2 in slot 0 and 4 in slot 1 and blanks the other three. The empty braces
    // stand for the separator slots, which are not drawn.
    Functions::DispNumber(Settings::GetInt(K(Key::recStoneCnt)), kStoneDigits, stoneDigs, {},
                          cmnNums);
}

void DataMng::StartPropertyCheck() {
    if (IsActiveAndEnabled()) {
        StartRoutine(PropertyCheckCtr());
    } else {
        // A flag, not a counter: several loads while inactive lead to a single check on enabling.
        propertyCheckPending_ = true;
    }
}

engine::Routine DataMng::PropertyCheckCtr() {
    // Runs ahead of every early exit, so a missing client, an empty address or a failed request
    // leaves the reset values in force.
    PropertyCheck::ResetValues();
    engine::HttpClient* http = engine::HttpClient::Instance();
    if (http == nullptr) {
        engine::LogError("Error: property check: no HTTP client");
        co_return;
    }
    const std::string server = PropertyCheck::LauncherUrl();
    if (server.empty()) {
        engine::LogError("Error: property check: LauncherURL is not configured");
        co_return;
    }
    engine::HttpOptions options;
    options.timeoutSeconds = PropertyCheck::kTimeoutSeconds;
    // The routine is suspended here until the request ends; the time-out bounds how long that can
    // take.
    const engine::HttpResult result = co_await http->Get(PropertyCheck::Url(server), options);
    if (!result.ok) {
        engine::LogWarning("Error: " + result.error);
        co_return;
    }
    PropertyCheck::ApplyAnswer(result.body);
}

void DataMng::EndFirstStartUpPhase() {
    if (!startUpChecks.Empty()) {
        engine::Log("Start-up: the first phase is done; waiting for the start-up checks");
        startUpChecks.Call();
        // Without this return AdSetting would run now and again when the subscriber's checks pass.
        return;
    }
    if (DataMng* data = mng.Get()) {
        data->AdSetting();
    } else {
        engine::LogError("Error: start-up: no DataMng to start the second phase");
    }
}

void DataMng::AdSetting() {
    engine::Log("Start-up: the second phase begins");
    // Set before the hooks are called, so their subscribers already find the starting value.
    PropertyCheck::instWaitCnt = kInstWaitCntAtStart;
    pointClientSetUp.Call();
    if (adInit.Empty()) {
        engine::LogError("Error: start-up: nobody starts the ad networks and the title");
    }
    adInit.Call();
}
