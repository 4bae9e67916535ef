// `cmake --install` as a distributor or player runs it: the build installed into
// a fresh prefix, the prefix moved elsewhere as a whole, and the installed
// programs run from an unrelated working directory with no TARNHILL_* variable
// pointing them anywhere. They must find everything they read through the
// installed share/tarnhill alone.
//
// Expected figures come from the installed files (charts, pages, seed), read
// here without the game's or the server's code.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/support/process.h"

namespace {

namespace fs = std::filesystem;

// Starts `argv` in `workDir` without any TARNHILL_* variable (the test launcher
// sets the source and build folders), output to `logPath`.
pid_t SpawnIn(const fs::path& workDir, const std::vector<std::string>& argv,
              const fs::path& logPath) {
    return testsupport::SpawnIn(workDir.string(), argv, logPath.string(), {}, "TARNHILL_");
}

struct Result {
    int status = -1;
    std::string output;
};

Result RunIn(const fs::path& workDir, const std::vector<std::string>& argv) {
    const fs::path log = workDir / ".output";
    Result r;
    const pid_t pid = SpawnIn(workDir, argv, log);
    r.status = pid < 0 ? -1 : testsupport::WaitFor(pid, 300);
    r.output = testsupport::ReadFile(log);
    fs::remove(log);
    return r;
}

// The result line the game prints at the end of a run (its output and its log
// share one file, so other lines may come after it).
nlohmann::json ResultLine(const std::string& output) {
    std::istringstream lines(output);
    std::string line, last;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.front() == '{') {
            last = line;
        }
    }
    return nlohmann::json::parse(last, nullptr, false);
}

// The lines of a log that report an error.
std::vector<std::string> ErrorLines(const fs::path& log) {
    std::istringstream lines(testsupport::ReadFile(log.string()));
    std::vector<std::string> errors;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("Error") != std::string::npos) {
            errors.push_back(line);
        }
    }
    return errors;
}

// The Easy lane of a chart file: where a perfect climb to its end goes.
struct Row {
    int column;
    int time;
};

struct EasyClimb {
    int steps = 0;
    int turns = 0;
};

bool Climb(const std::vector<Row>& rows, int lastTime, size_t index, std::vector<int>& path) {
    path.push_back(rows[index].column);
    if (rows[index].time == lastTime) {
        return true;
    }
    const int next = rows[index].time + 2;
    for (size_t j = index + 1; j < rows.size() && rows[j].time <= next; ++j) {
        if (rows[j].time == next && std::abs(rows[j].column - rows[index].column) == 1 &&
            Climb(rows, lastTime, j, path)) {
            return true;
        }
    }
    path.pop_back();
    return false;
}

EasyClimb ReadEasyClimb(const fs::path& chartFile) {
    std::ifstream in(chartFile);
    int bar = 0;
    bool inEasy = false;
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) {
            continue;
        }
        if (first == "Bar") {
            words >> bar;
        } else if (first == "Easy" || first == "Normal" || first == "Hard") {
            inEasy = first == "Easy";
        } else if (inEasy) {
            Row row{std::stoi(first), 0};
            words >> row.time;
            rows.push_back(row);
        }
    }
    EasyClimb climb;
    std::vector<int> path;
    if (rows.empty() || !Climb(rows, bar * 8 - 2, 0, path)) {
        ADD_FAILURE() << "no climb through the Easy lane of " << chartFile;
        return climb;
    }
    climb.steps = static_cast<int>(path.size());
    int direction = 1;  // the first hop goes right
    for (size_t k = 1; k < path.size(); ++k) {
        if (path[k] - path[k - 1] != direction) {
            ++climb.turns;
            direction = path[k] - path[k - 1];
        }
    }
    return climb;
}

uintmax_t SizeOf(const fs::path& file) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

std::string ChartName(int stage) {
    char name[32];
    std::snprintf(name, sizeof name, "stage%02d.txt", stage);
    return name;
}

// One installed, moved prefix for every test in this process.
class InstalledCopy : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = std::make_unique<testsupport::TempDir>("tarnhill-install");
        const fs::path staging = fs::path(root_->Path()) / "staging";
        std::string output;
        installStatus_ = testsupport::Run(
            {TARNHILL_CMAKE, "--install", TARNHILL_BUILD_DIR, "--prefix", staging.string()},
            &output);
        installOutput_ = output;
        // Moved as a whole, as a distributor's package or a copied folder would be:
        // nothing may still point at where it was installed.
        fs::create_directories(fs::path(root_->Path()) / "elsewhere");
        std::error_code ec;
        fs::rename(staging, Prefix(), ec);
        if (ec) {
            installStatus_ = -1;
            installOutput_ += "cannot move the prefix: " + ec.message();
        }
        fs::create_directories(WorkDir());
    }
    static void TearDownTestSuite() { root_.reset(); }

    void SetUp() override {
        ASSERT_EQ(installStatus_, 0) << installOutput_;
        ASSERT_TRUE(fs::is_directory(Prefix()));
    }

    static fs::path Prefix() { return fs::path(root_->Path()) / "elsewhere" / "tarnhill"; }
    static fs::path Share() { return Prefix() / "share" / "tarnhill"; }
    static fs::path Program(const char* name) { return Prefix() / "bin" / name; }
    // An unrelated working directory: nothing of the game's is here or above it.
    static fs::path WorkDir() { return fs::path(root_->Path()) / "work"; }

    static inline std::unique_ptr<testsupport::TempDir> root_;
    static inline int installStatus_ = -1;
    static inline std::string installOutput_;
};

TEST_F(InstalledCopy, HoldsTheProgramsAndEveryAssetTheyRead) {
    for (const char* program : {"tarnhill", "tarnhill-server", "tarnhill-charts"}) {
        EXPECT_EQ(::access(Program(program).c_str(), X_OK), 0) << program;
    }
    EXPECT_TRUE(fs::is_regular_file(Share() / "config" / "default.json"));
    // Every piece of music the installed manifest names is there.
    std::ifstream manifestFile(Share() / "music" / "manifest.json");
    const nlohmann::json manifest = nlohmann::json::parse(manifestFile, nullptr, false);
    ASSERT_TRUE(manifest.is_object());
    const nlohmann::json title = manifest.value("title", nlohmann::json::object());
    const nlohmann::json tracks = manifest.value("tracks", nlohmann::json::array());
    const nlohmann::json effects = manifest.value("effects", nlohmann::json::object());
    EXPECT_FALSE(tracks.empty());
    std::vector<std::string> music = {title.value("file", "")};
    for (const auto& track : tracks) {
        music.push_back(track.value("file", ""));
    }
    for (const auto& [name, effect] : effects.items()) {
        music.push_back(effect.value("file", ""));
    }
    for (const std::string& file : music) {
        EXPECT_GT(SizeOf(Share() / "music" / file), 0u) << file;
    }
    const char* source = std::getenv("TARNHILL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // Every chart of the source tree, as it is.
    int charts = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(source) / "assets" / "charts")) {
        const fs::path installed = Share() / "charts" / entry.path().filename();
        EXPECT_EQ(testsupport::ReadFile(installed.string()),
                  testsupport::ReadFile(entry.path().string()))
            << installed;
        ++charts;
    }
    EXPECT_GT(charts, 0);
    // Every drawing of the source tree, as its baked PNG.
    const fs::path art = fs::path(source) / "assets" / "art";
    int drawings = 0;
    for (const auto& entry : fs::recursive_directory_iterator(art)) {
        if (entry.path().extension() == ".svg") {
            fs::path png = Share() / "art" / fs::relative(entry.path(), art);
            png.replace_extension(".png");
            EXPECT_TRUE(fs::is_regular_file(png)) << png;
            ++drawings;
        }
    }
    EXPECT_GT(drawings, 0);
    EXPECT_GT(SizeOf(Share() / "fonts" / "game.otf"), 0u);
    EXPECT_TRUE(fs::is_regular_file(Share() / "server" / "pages" / "style.css"));
    EXPECT_TRUE(fs::is_regular_file(Share() / "server" / "seed" / "dev-seed.json"));
}

TEST_F(InstalledCopy, TheGamePlaysStagesFromItsOwnCharts) {
    for (int stage : {0, 1}) {
        const EasyClimb expected = ReadEasyClimb(Share() / "charts" / ChartName(stage));
        const fs::path data = WorkDir() / ("data" + std::to_string(stage));
        const Result r = RunIn(
            WorkDir(), {Program("tarnhill").string(), "--headless", "--stage",
                        std::to_string(stage), "--autoplay", "easy", "--data-dir", data.string()});
        ASSERT_EQ(r.status, 0) << r.output;
        const nlohmann::json j = ResultLine(r.output);
        ASSERT_TRUE(j.is_object()) << r.output;
        EXPECT_EQ(j.value("stage", -1), stage);
        EXPECT_EQ(j.value("steps", -1), expected.steps) << stage;
        EXPECT_EQ(j.value("turns", -1), expected.turns) << stage;
        EXPECT_EQ(j.value("cleared", false), true) << stage;
        // The configuration and the music were all found: no error names a file.
        // (Errors without one, such as the absent local server, are not the install's.)
        for (const std::string& line : ErrorLines(data / "tarnhill.log")) {
            EXPECT_EQ(line.find('/'), std::string::npos) << line;
        }
    }
    // The charts read are the installed ones: without its file a stage cannot be
    // played, although the source tree still has it.
    const fs::path chart = Share() / "charts" / ChartName(5);
    fs::rename(chart, WorkDir() / "aside.txt");
    const fs::path data = WorkDir() / "data-missing";
    const Result r = RunIn(WorkDir(), {Program("tarnhill").string(), "--headless", "--stage", "5",
                                       "--autoplay", "easy", "--data-dir", data.string()});
    fs::rename(WorkDir() / "aside.txt", chart);
    bool named = false;
    for (const std::string& line : ErrorLines(data / "tarnhill.log")) {
        named = named || line.find(chart.string()) != std::string::npos;
    }
    EXPECT_TRUE(named) << r.output;
    // The stage is not played, and the program says so instead of reporting a run.
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("stage 5 has no playable chart"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\"cleared\""), std::string::npos) << r.output;
}

TEST_F(InstalledCopy, TheChartToolChecksTheInstalledCharts) {
    const Result r = RunIn(WorkDir(), {Program("tarnhill-charts").string(), "check"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find((Share() / "charts").string()), std::string::npos) << r.output;
}

TEST_F(InstalledCopy, TheServerServesItsPagesAndNamesItsSeed) {
    const std::string db = "sqlite:" + (WorkDir() / "server.db").string();
    const std::string seed = (Share() / "server" / "seed" / "dev-seed.json").string();
    const Result help =
        RunIn(WorkDir(), {Program("tarnhill-server").string(), "admin", "seed", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find(seed), std::string::npos) << help.output;
    const Result seeded =
        RunIn(WorkDir(), {Program("tarnhill-server").string(), "admin", "--db", db, "seed", seed});
    ASSERT_EQ(seeded.status, 0) << seeded.output;

    // A marker in the installed page shows that page is the one served.
    const fs::path page = Share() / "server" / "pages" / "appli" / "Tarnhill" / "help.en.html";
    std::string html = testsupport::ReadFile(page.string());
    ASSERT_NE(html.find("</main>"), std::string::npos);
    html.replace(html.find("</main>"), 0, "<p>installed-copy-marker</p>");
    testsupport::WriteFile(page.string(), html);

    const int port = testsupport::FreePort();
    const pid_t pid = SpawnIn(WorkDir(),
                              {Program("tarnhill-server").string(), "serve", "--listen",
                               "127.0.0.1:" + std::to_string(port), "--db", db, "--access-log", ""},
                              WorkDir() / "serve.log");
    ASSERT_GT(pid, 0);
    httplib::Client client("127.0.0.1", port);
    bool ready = false;
    for (int i = 0; i < 1200 && !ready && testsupport::WaitFor(pid, 0.025) == -2; ++i) {
        ready = static_cast<bool>(client.Get("/healthz"));
    }
    ASSERT_TRUE(ready) << testsupport::ReadFile((WorkDir() / "serve.log").string());
    const auto helpPage = client.Get("/appli/Tarnhill/help.php?Lang=En");
    ASSERT_TRUE(helpPage);
    EXPECT_EQ(helpPage->status, 200);
    EXPECT_NE(helpPage->body.find("installed-copy-marker"), std::string::npos);
    // The list of apps is a page filled from the seeded database.
    std::ifstream seedFile(seed);
    const nlohmann::json seedJson = nlohmann::json::parse(seedFile, nullptr, false);
    const auto list = client.Get("/applist/all.php?Lang=En");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_NE(list->body.find(seedJson["apps"][1].value("description_en", "?")), std::string::npos)
        << list->body;
    kill(pid, SIGTERM);
    EXPECT_EQ(testsupport::WaitFor(pid, 20), 0);
}

}  // namespace
