// Fuzzes the handling of a transfer load's answer over a real settings store
// (SQLite in a scratch folder): whatever the server sends, the store must end
// either exactly as it was, or holding exactly the values of a document that
// passes the check, with every other key untouched.
//
// Built with -fsanitize=fuzzer as a libFuzzer harness; without a fuzzer the
// same entry point replays the seed corpus (tests/fuzz/corpus/transfer_load).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "data/transfer_document.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"

namespace {

using engine::Settings;
using nlohmann::json;

[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "transfer_load_fuzz: %s\n", what.c_str());
    std::abort();
}

// Progress of this device, different from any first-run value, plus keys a
// document never holds.
const std::vector<engine::SettingsEntry>& DeviceValues() {
    static const std::vector<engine::SettingsEntry> values = [] {
        std::vector<engine::SettingsEntry> v = {
            {"recTotalStep", 5150},
            {"recTotalTurn", 808},
            {"recStoneCnt", 123},
            {"setStageOpen", std::string("True,True,False,True,False,False,False,False,False,"
                                         "False,False")},
            {"setCharaBodyOpen", std::string("True,True,False,False,False,False")},
            {"setCharaEyeOpen", std::string("True,False,False,False,False,False,False,False,"
                                            "False,False,False,False,False,False,False,False,"
                                            "False,False,False,True")},
            {"setCharaPartsOpen", std::string("True,False,False,False,False,False,False,False,"
                                              "False,False,False,False,False,False,False,False")},
            {"setCharaBody", 1},
            {"setCharaEye", 19},
            {"setCharaParts", 0},
            {"setColorBody", 2},
            {"setColorEye", 3},
            {"setColorParts", 4},
            {"setColorPalleteOpen", std::string("True")},
            {"setLanguage", std::string("Japanese")},
            {"setUUIDmock", std::string("AbCdEf1234")},
            {"setReviewCnt", 5},
        };
        for (int s = 0; s < 11; ++s) {
            const std::string n = std::to_string(s);
            v.push_back({"recStageStep" + n, 300 + s});
            v.push_back({"recStageTurn" + n, 30 + s});
            v.push_back({"recStagePlay" + n, 3});
            v.push_back({"recStageLv" + n, std::string("clear,not,not")});
        }
        return v;
    }();
    return values;
}

void OpenStoreOnce() {
    static bool open = false;
    if (open) {
        return;
    }
    open = true;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tarnhill_transfer_load_fuzz_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (!Settings::Open(dir / "settings.db")) {
        Fault("the settings store did not open");
    }
    std::atexit([] {
        const auto path = Settings::Path();
        Settings::Close();
        std::filesystem::remove_all(path.parent_path());
    });
    // Refusals are expected by the thousand; the log would only slow the run.
    engine::SetStderrLevel(engine::LogLevel::Error);
}

json ValueOf(const engine::SettingsEntry& entry) {
    return std::visit([](const auto& v) { return json(v); }, entry.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OpenStoreOnce();
    Settings::DeleteAll();
    if (!Settings::SetAll(DeviceValues())) {
        Fault("the device's values could not be written");
    }
    const std::string before = Settings::DumpJson();

    engine::HttpResult answer;
    answer.ok = true;
    answer.status = 200;
    answer.body.assign(reinterpret_cast<const char*>(data), size);
    const TransferDocument::LoadOutcome outcome = TransferDocument::ReadLoadAnswer(answer);
    const std::string after = Settings::DumpJson();

    if (!outcome.success) {
        if (after != before) {
            Fault("a refused answer (" + outcome.reason + ") changed the store");
        }
        return 0;
    }
    const TransferDocument::Checked checked = TransferDocument::Check(answer.body);
    if (!checked.Valid()) {
        Fault("an answer was written that the check refuses: " + checked.problem);
    }
    // Every key the document writes holds its value; every other key is as it was.
    json expected = json::parse(before);
    for (const engine::SettingsEntry& entry : checked.entries) {
        expected[entry.key] = ValueOf(entry);
    }
    if (json::parse(after) != expected) {
        Fault("the store after a load is not the device's values with the document's over them");
    }
    return 0;
}
