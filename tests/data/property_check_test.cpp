// The property check against a stand-in for the maker's server on loopback.
#include "data/property_check.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "data/DataMng.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/system/config.h"
#include "platform/system/http.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"
#include "support/loopback_http.h"

using tarnhill_test::LoopbackHttp;

namespace {

// Answers GETs of the property path with whatever the test sets; a delay
// holds the answer back until the delay passes or the server stops.
class PropertyServer {
  public:
    PropertyServer() {
        http_.Server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            paths_.push_back(req.path);
            if (delay_ > std::chrono::milliseconds(0)) {
                stopping_.wait_for(lock, delay_, [this] { return stopped_; });
            }
            res.status = status_;
            res.set_content(body_, "text/plain");
        });
        http_.Start();
    }
    ~PropertyServer() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        stopping_.notify_all();
        http_.Stop();
    }

    void Answer(int status, std::string body, std::chrono::milliseconds delay = {}) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
        delay_ = delay;
    }
    std::string Base() const { return http_.Base(); }
    std::vector<std::string> Paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    int status_ = 200;
    std::string body_;
    std::chrono::milliseconds delay_{0};
    std::vector<std::string> paths_;
    LoopbackHttp http_;
};

// A loopback port on which nothing listens: bound by the system's choice, then
// closed again, so a connection there is refused at once.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "no free loopback port";
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

class PropertyCheckFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnhill_property_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(engine::Settings::Open(dir_ / "settings.db"));
        SetLauncherUrl(server_.Base());
        // Values left by an earlier check, to see which ones an answer replaces.
        DataMng::stoneRate = {7, 8, 9};
        CmnMng::InstWaitCnt = 9;
        CmnMng::RewardStone = 9;
    }

    void TearDown() override {
        engine::Config::Clear();
        engine::Settings::Close();
        std::filesystem::remove_all(dir_);
    }

    static void SetLauncherUrl(const std::string& url) { engine::Config::Set("LauncherURL", url); }

    DataMng* Create() {
        engine::Object* managers = engine::Object::Create("Managers");
        return managers->AddComponent<DataMng>();
    }

    // Runs frames until no request is in flight; returns the wall time taken.
    double RunUntilAnswered(double limitSeconds = 10.0) {
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        do {
            host_.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (host_.Http()->ActiveCount() > 0 && elapsed() < limitSeconds);
        // The frame in which the call completed also resumed the routine.
        return elapsed();
    }

    std::filesystem::path dir_;
    PropertyServer server_;
    // Declared after the server so that it goes first, with any request in flight.
    engine::HeadlessHost host_{{.audio = false}};
};

TEST_F(PropertyCheckFixture, AnswersAreReadInOrderUntilTheFirstBadMember) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::array<int, 3> rates;
        int instWait;
        int reward;
    };
    const std::vector<Case> cases = {
        {"complete",
         200,
         R"({"StoneRate0":"40","StoneRate1":"25","StoneRate2":"12","InstWaitCnt":"2","RewardCnt":"5"})",
         {40, 25, 12},
         2,
         5},
        {"bare integers are integers too",
         200,
         R"({"StoneRate0":41,"StoneRate1":26,"StoneRate2":13,"InstWaitCnt":4,"RewardCnt":6})",
         {41, 26, 13},
         4,
         6},
        {"a stone rate missing half-way",
         200,
         R"({"StoneRate0":"40","StoneRate1":"25","InstWaitCnt":"2","RewardCnt":"5"})",
         {40, 25, 9},
         3,
         3},
        {"InstWaitCnt not an integer",
         200,
         R"({"StoneRate0":"40","StoneRate1":"25","StoneRate2":"12","InstWaitCnt":"two","RewardCnt":"5"})",
         {40, 25, 12},
         3,
         3},
        {"RewardCnt a fraction",
         200,
         R"({"StoneRate0":"40","StoneRate1":"25","StoneRate2":"12","InstWaitCnt":"1","RewardCnt":"2.5"})",
         {40, 25, 12},
         1,
         3},
        {"not an object", 200, R"(["40","25","12","2","5"])", {7, 8, 9}, 3, 3},
        {"not JSON", 200, "<html>maintenance</html>", {7, 8, 9}, 3, 3},
        {"an HTTP error", 500, R"({"StoneRate0":"40"})", {7, 8, 9}, 3, 3},
    };
    DataMng* data = nullptr;
    for (const Case& c : cases) {
        DataMng::stoneRate = {7, 8, 9};
        CmnMng::InstWaitCnt = 9;
        CmnMng::RewardStone = 9;
        server_.Answer(c.status, c.body);
        if (data != nullptr) {
            data->DataLoad();
        } else {
            data = Create();
        }
        RunUntilAnswered();
        EXPECT_EQ(DataMng::stoneRate, c.rates) << c.what;
        EXPECT_EQ(CmnMng::InstWaitCnt, c.instWait) << c.what;
        EXPECT_EQ(CmnMng::RewardStone, c.reward) << c.what;
    }
    // Every load asked once, at the fixed path under the configured address.
    const std::vector<std::string> paths = server_.Paths();
    ASSERT_EQ(paths.size(), cases.size());
    for (const std::string& path : paths) {
        EXPECT_EQ(path, "/appli/Tarnhill/PropertyV3.php");
    }
}

TEST_F(PropertyCheckFixture, EverySaveStartsACheckUnderASubfolderAddress) {
    SetLauncherUrl(server_.Base() + "tarnhill");
    server_.Answer(
        200,
        R"({"StoneRate0":"5","StoneRate1":"4","StoneRate2":"3","InstWaitCnt":"1","RewardCnt":"8"})");
    DataMng* data = Create();
    RunUntilAnswered();
    data->DataSave();
    RunUntilAnswered();
    EXPECT_EQ(server_.Paths(),
              std::vector<std::string>(2, "/tarnhill/appli/Tarnhill/PropertyV3.php"));
    EXPECT_EQ(CmnMng::RewardStone, 8);
}

TEST_F(PropertyCheckFixture, NoServerLeavesTheRequestTimeDefaults) {
    SetLauncherUrl("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
    engine::LogCapture log;
    Create();
    EXPECT_LT(RunUntilAnswered(), 2.0);  // refused, not timed out
    EXPECT_EQ(DataMng::stoneRate, (std::array<int, 3>{7, 8, 9}));
    EXPECT_EQ(CmnMng::InstWaitCnt, 3);
    EXPECT_EQ(CmnMng::RewardStone, 3);
    EXPECT_TRUE(log.Contains("Error: "));
}

TEST_F(PropertyCheckFixture, ASilentServerTimesOutAfterFiveSeconds) {
    server_.Answer(
        200,
        R"({"StoneRate0":"40","StoneRate1":"25","StoneRate2":"12","InstWaitCnt":"2","RewardCnt":"5"})",
        std::chrono::milliseconds(8000));
    Create();
    // The defaults are back as soon as the request goes out.
    EXPECT_EQ(CmnMng::InstWaitCnt, 3);
    EXPECT_EQ(CmnMng::RewardStone, 3);
    const double seconds = RunUntilAnswered(15.0);
    EXPECT_GE(seconds, 4.5);
    EXPECT_LT(seconds, 7.5);
    EXPECT_EQ(host_.Http()->ActiveCount(), 0u);
    EXPECT_EQ(DataMng::stoneRate, (std::array<int, 3>{7, 8, 9}));
    EXPECT_EQ(CmnMng::InstWaitCnt, 3);
    EXPECT_EQ(CmnMng::RewardStone, 3);
}

TEST(PropertyCheckParseTest, IntegersInMemberTexts) {
    struct Case {
        std::string text;
        std::optional<int> value;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"42", 42},
        {"-3", -3},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"5x", std::nullopt},
        {"2.5", std::nullopt},
        {"+-1", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PropertyCheck::ParseInteger(c.text), c.value) << "'" << c.text << "'";
    }
}

// Tuning that would put a stone on every step or break the interstitial
// pacing is taken at the nearest sensible value, and says so in the log.
TEST(PropertyCheckClampTest, StoneRatesAndSpacingBelowTheirBoundsAreClamped) {
    struct Case {
        const char* what;
        std::string body;
        std::array<int, 3> rates;
        int instWait;
        int clampLines;
    };
    const std::vector<Case> cases = {
        {"in range",
         R"({"StoneRate0":"1","StoneRate1":"20","StoneRate2":"10","InstWaitCnt":"0","RewardCnt":"3"})",
         {1, 20, 10},
         0,
         0},
        {"a zero rate",
         R"({"StoneRate0":"30","StoneRate1":"0","StoneRate2":"10","InstWaitCnt":"2","RewardCnt":"3"})",
         {30, 1, 10},
         2,
         1},
        {"negative rates and spacing",
         R"({"StoneRate0":"-5","StoneRate1":"20","StoneRate2":"-2147483648","InstWaitCnt":"-1","RewardCnt":"3"})",
         {1, 20, 1},
         0,
         3},
    };
    for (const Case& c : cases) {
        DataMng::stoneRate = {7, 8, 9};
        PropertyCheck::instWaitCnt = 9;
        engine::LogCapture log;
        EXPECT_EQ(PropertyCheck::ApplyAnswer(c.body), 5) << c.what;
        EXPECT_EQ(DataMng::stoneRate, c.rates) << c.what;
        EXPECT_EQ(PropertyCheck::instWaitCnt, c.instWait) << c.what;
        EXPECT_EQ(log.Count("; using "), c.clampLines) << c.what;
        // The summary line reports the values in force, not the raw answer.
        EXPECT_TRUE(log.Contains("InstWaitCnt " + std::to_string(c.instWait) + ",")) << c.what;
    }
    DataMng::stoneRate = DataMng::kDefaultStoneRate;
    PropertyCheck::ResetValues();
}

}  // namespace
