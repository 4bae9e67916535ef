// The save-data transfer between two devices, as players use it: two data
// folders, the real `tarnhill --headless` driven by input scripts through the
// transfer screen, and the real maker's server on loopback (or a stand-in for
// the answers the real one never gives). What each device stored is read
// with `tarnhill --dump-settings`.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/system/settings.h"
#include "server/support/process.h"
#include "server/support/server_fixture.h"
#include "support/transfer_stand_in.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tarnhill_test::TransferStandIn;

fs::path BinaryDir() {
    const char* dir = std::getenv("TARNHILL_BINARY_DIR");
    return dir != nullptr ? dir : ".";
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every key of the transfer document's table.
std::vector<std::string> DocumentKeys() {
    std::vector<std::string> keys = {"recTotalStep",      "recTotalTurn",       "recStoneCnt",
                                     "setStageOpen",      "setCharaBodyOpen",   "setCharaEyeOpen",
                                     "setCharaPartsOpen", "setCharaBody",       "setCharaEye",
                                     "setCharaParts",     "setColorBody",       "setColorEye",
                                     "setColorParts",     "setColorPalleteOpen"};
    for (int s = 0; s < 11; ++s) {
        for (const char* stem : {"recStageStep", "recStageTurn", "recStagePlay", "recStageLv"}) {
            keys.push_back(stem + std::to_string(s));
        }
    }
    return keys;
}

// One device: a data folder of its own.
class Device {
  public:
    explicit Device(const std::string& name)
        : dir_(fs::temp_directory_path() /
               ("tarnhill_transfer_e2e_" + name + "_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Device() { fs::remove_all(dir_); }

    struct Run {
        int status = -1;
        std::string log;  // what the game wrote to stderr
    };

    // The game, headless, against the server at `server`, with `script`.
    Run Play(const std::string& script, const std::string& server) const {
        const fs::path scriptFile = dir_ / "script.txt";
        std::ofstream(scriptFile) << script;
        const fs::path errors = dir_ / "stderr.txt";
        const std::string command = "TARNHILL_LAUNCHERURL='" + server + "' TARNHILL_ASSETS_DIR='" +
                                    (BinaryDir() / "assets").string() +
                                    "' '" TARNHILL_PROGRAM "' --headless --script-file '" +
                                    scriptFile.string() + "' --data-dir '" + dir_.string() +
                                    "' > /dev/null 2>'" + errors.string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(errors)};
    }

    // What the device has stored.
    json Dump() const {
        std::string out;
        const int status = testsupport::Run(
            {TARNHILL_PROGRAM, "--data-dir", dir_.string(), "--dump-settings"}, &out);
        EXPECT_EQ(status, 0) << out;
        const json parsed = json::parse(out, nullptr, false);
        EXPECT_TRUE(parsed.is_object()) << out;
        return parsed;
    }

    json DocumentValues() const {
        const json all = Dump();
        json values = json::object();
        for (const std::string& key : DocumentKeys()) {
            values[key] = all.value(key, json());
        }
        return values;
    }

    const fs::path& Dir() const { return dir_; }

  private:
    fs::path dir_;
};

// A headless run's game time passes far faster than the wall clock, while
// the requests and their time-outs take wall time: the waits for a result
// allow an hour of game time, which ends as soon as the result is shown.
std::string SaveScript(const std::string& id) {
    return "press TransferBtn 20\n"
           "press TransferSaveBtn\n"
           "type " +
           id +
           "\n"
           "press TransferIdBtn\n"
           "wait TransferCloseBtn 3600   # the result\n"
           "press TransferCloseBtn\n";
}

std::string LoadScript(const std::string& id) {
    return "press TransferBtn 20\n"
           "press TransferLoadBtn\n"
           "type " +
           id +
           "\n"
           "press TransferStartBtn\n"
           "wait TransferCloseBtn 3600   # the result\n"
           "press TransferCloseBtn\n"
           "wait 2.5                    # the title restarts after a download\n"
           "press StartBtn 20\n";
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Writes `values` into the device's settings store, as play would have.
void Store(const Device& device, const json& values) {
    ASSERT_TRUE(engine::Settings::Open(device.Dir() / "settings.db"));
    for (const auto& [key, value] : values.items()) {
        if (value.is_string()) {
            engine::Settings::SetString(key, value.get<std::string>());
        } else {
            engine::Settings::SetInt(key, value.get<int>());
        }
    }
    engine::Settings::Close();
}

// Progress on device A: records on several stages, stones, stages and items
// unlocked, a dressed character with the palette's colours. The game writes
// its own first-run values around what is there.
void MakeProgress(const Device& device) {
    Store(device, {{"setLanguage", "English"},
                   {"recTotalStep", 1890},
                   {"recTotalTurn", 377},
                   {"recStoneCnt", 415},
                   {"setStageOpen", "True,True,True,False,True,False,False,False,False,False,True"},
                   {"recStageStep0", 640},
                   {"recStageTurn0", 120},
                   {"recStagePlay0", 9},
                   {"recStageLv0", "clear,clear,not"},
                   {"recStageStep2", 1250},
                   {"recStageTurn2", 257},
                   {"recStagePlay2", 4},
                   {"recStageLv2", "clear,not,not"},
                   {"recStageStep10", 33},
                   {"recStagePlay10", 1},
                   {"setCharaBodyOpen", "True,False,True,False,False,True"},
                   {"setCharaEyeOpen",
                    "True,False,False,False,False,False,False,True,False,False,False,False,False,"
                    "False,False,False,False,False,False,False"},
                   {"setCharaPartsOpen",
                    "True,False,False,True,False,False,False,False,False,False,False,False,False,"
                    "False,False,False"},
                   {"setCharaBody", 5},
                   {"setCharaEye", 7},
                   {"setCharaParts", 3},
                   {"setColorBody", 4},
                   {"setColorEye", 11},
                   {"setColorParts", 9},
                   {"setColorPalleteOpen", "True"}});
}

class TransferE2e : public ::testing::Test {
  protected:
    std::string ServerAddress() const {
        return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/";
    }
    testsupport::ServerFixture server_{testsupport::Backend::Sqlite};
};

TEST_F(TransferE2e, ProgressSavedOnOneDeviceLoadsOnAnotherWhole) {
    const Device a("a");
    const Device b("b");
    ASSERT_NO_FATAL_FAILURE(MakeProgress(a));

    const Device::Run saved = a.Play(SaveScript("Climb42"), ServerAddress());
    ASSERT_EQ(saved.status, 0) << saved.log;
    EXPECT_TRUE(Contains(saved.log, "Transfer: saved")) << saved.log;
    const json onA = a.DocumentValues();
    EXPECT_EQ(onA["recStoneCnt"], 415);
    EXPECT_EQ(onA["setColorPalleteOpen"], "True");

    // Device B starts fresh, plays nothing and loads.
    const Device::Run loaded = b.Play(LoadScript("Climb42"), ServerAddress());
    ASSERT_EQ(loaded.status, 0) << loaded.log;
    EXPECT_TRUE(Contains(loaded.log, "Transfer: loaded")) << loaded.log;
    const json onB = b.DocumentValues();
    for (const std::string& key : DocumentKeys()) {
        EXPECT_EQ(onB[key], onA[key]) << key;
    }

    // The same ID again: taken.
    const Device::Run again = a.Play(SaveScript("Climb42"), ServerAddress());
    ASSERT_EQ(again.status, 0) << again.log;
    EXPECT_TRUE(Contains(again.log, "Success: overlap")) << again.log;
    EXPECT_TRUE(Contains(again.log, "Thie ID is already in use.")) << again.log;

    // An ID nobody saved under: "nothing", and B keeps what it has.
    const json before = b.Dump();
    const Device::Run unknown = b.Play(LoadScript("Nobody77"), ServerAddress());
    ASSERT_EQ(unknown.status, 0) << unknown.log;
    EXPECT_TRUE(Contains(unknown.log, "There is a mistake in the enter ID.")) << unknown.log;
    EXPECT_EQ(b.DocumentValues(), onB);
    EXPECT_EQ(b.Dump()["recStoneCnt"], before["recStoneCnt"]);
}

// Answers the real server never gives, from a stand-in, and a server that is
// gone: device B keeps every value and the screen says why.
TEST_F(TransferE2e, FailedLoadsChangeNothingOnTheDevice) {
    const Device a("source");
    ASSERT_NO_FATAL_FAILURE(MakeProgress(a));
    ASSERT_EQ(a.Play(SaveScript("Stand1n"), ServerAddress()).status, 0);
    // The document as the real server hands it out.
    const testsupport::Reply reply = server_.Post("/appli/Tarnhill/TransferCheck.php",
                                                  {{"orderType", "load"}, {"fileName", "Stand1n"}});
    ASSERT_EQ(reply.status, 200);
    const std::string document = reply.body;
    ASSERT_TRUE(json::parse(document, nullptr, false).is_object()) << document;

    const Device b("target");
    // B has progress of its own, which must survive every failure.
    ASSERT_NO_FATAL_FAILURE(Store(b, {{"setLanguage", "English"},
                                      {"recStoneCnt", 999},
                                      {"recStageStep3", 71},
                                      {"setCharaBody", 1}}));
    ASSERT_EQ(b.Play("wait 0.5", ServerAddress()).status, 0);
    const json kept = b.DocumentValues();

    json wrongTyped = json::parse(document);
    wrongTyped["recStoneCnt"] = "415";
    json oversized = json::parse(document);
    oversized["padding"] = std::string(70 * 1024, 'x');

    struct Case {
        const char* what;
        int status;
        std::string body;
        std::chrono::milliseconds delay;
        TransferStandIn::Mode mode;
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {"slow past 5 s",
         200,
         document,
         std::chrono::milliseconds(7000),
         TransferStandIn::Mode::Answer,
         {"Please carry out again.", "The server did not answer in time."}},
        {"cut", 200, document, {}, TransferStandIn::Mode::Cut, {"Please carry out again."}},
        {"wrong-typed",
         200,
         wrongTyped.dump(),
         {},
         TransferStandIn::Mode::Answer,
         {"Please carry out again.", "nothing on this device was changed",
          "recStoneCnt is not an integer"}},
        {"oversized",
         200,
         oversized.dump(),
         {},
         TransferStandIn::Mode::Answer,
         {"Please carry out again.", "nothing on this device was changed", "larger than 64 KiB"}},
    };
    TransferStandIn stand(ServerAddress());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stand.Answer(c.status, c.body, c.delay, c.mode);
        const Device::Run run = b.Play(LoadScript("Stand1n"), stand.Base());
        ASSERT_EQ(run.status, 0) << run.log;
        for (const std::string& said : c.said) {
            EXPECT_TRUE(Contains(run.log, said)) << run.log;
        }
        EXPECT_FALSE(Contains(run.log, "Transfer: loaded"));
        EXPECT_EQ(b.DocumentValues(), kept);
    }

    // The real server, stopped: the launcher's network alert then stands in
    // front of every screen, so no load can start, and nothing changes. (A
    // server gone after the start is the client test's "without a server".)
    const std::string address = ServerAddress();
    server_.Stop();
    const Device::Run gone = b.Play("wait AlertNetwork 30", address);
    ASSERT_EQ(gone.status, 0) << gone.log;
    EXPECT_EQ(b.DocumentValues(), kept);
}

}  // namespace
