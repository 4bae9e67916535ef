// The maker's launcher server for the game's tests: the real tarnhill-server
// in this process on loopback (SQLite), taking loopback for Japan, with the
// app published as a test says.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "server/admin_cli.h"
#include "server/store.h"
#include "server/support/server_fixture.h"

namespace tarnhill_test {

// The app as the operator publishes it; versions are the running game's unless a test says
// otherwise.
struct Publication {
    bool allMaintenance = false;
    bool appMaintenance = false;
    std::string version = "1.2.0";
    std::string reviewVer = "0.0.0";
    bool fullAd = false;
    bool fullAdVideo = false;
    std::string storeId = "org.tarnhill.game";
};

inline void Publish(srv::Store& store, const Publication& p) {
    srv::AppRecord all;
    all.bundle = "All";
    all.maintenance = p.allMaintenance;
    store.PutApp(all);
    srv::AppRecord app;
    app.bundle = "tarnhill";
    app.path = "Tarnhill";
    app.maintenance = p.appMaintenance;
    app.reviewVer = p.reviewVer;
    store.PutApp(app);
    srv::PlatformRecord android;
    android.bundle = "tarnhill";
    android.os = "Android";
    android.storeId = p.storeId;
    android.version = p.version;
    android.fullAd = p.fullAd;
    android.fullAdVideo = p.fullAdVideo;
    store.PutPlatform(android);
}

// Another app, "puddlepost", with the house ads the build makes for it
// (banner, rectangle, interstitial and video), added through the operator's
// admin command as in production.
inline void AddHouseAds(srv::Store& store, const std::string& dbUrl) {
    srv::AppRecord other;
    other.bundle = "puddlepost";
    other.nameEn = "Puddle Post";
    store.PutApp(other);
    store.PutPlatform({"puddlepost", "Android", "org.example.puddlepost", "1.0.0"});
    const char* build = std::getenv("TARNHILL_BINARY_DIR");
    ASSERT_NE(build, nullptr);
    const std::filesystem::path ads = std::filesystem::path(build) / "assets/server/ads";
    const std::pair<const char*, const char*> creatives[] = {
        {"banner", "puddlepost.banner.png"},
        {"rectangle", "puddlepost.rectangle.png"},
        {"interstitial", "puddlepost.interstitial.png"},
        {"video", "puddlepost.video.ogv"}};
    for (const auto& [kind, file] : creatives) {
        ASSERT_EQ(srv::AdminMain(
                      {"--db", dbUrl, "ads", "add", "puddlepost", kind, (ads / file).string()}),
                  0)
            << file;
    }
}

class LauncherServer {
  public:
    // `port` 0: any free port.
    explicit LauncherServer(int port = 0) {
        testsupport::WriteFile(countries_ / "countries.csv", "127.0.0.0/8,JP\n");
        const std::string table = countries_ / "countries.csv";
        server_ = std::make_unique<testsupport::ServerFixture>(
            testsupport::Backend::Sqlite, [table, port](srv::ServerConfig& config) {
                config.countryTable = table;
                config.geoipDatabase = "none";
                if (port != 0) {
                    config.listenPort = port;
                }
            });
    }
    srv::Store& Store() { return server_->Store(); }
    // For `tarnhill-server admin --db`.
    const std::string& DbUrl() const { return server_->DbUrl(); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_->Port()) + "/"; }
    void Publish(const Publication& p) { tarnhill_test::Publish(Store(), p); }
    void AddNotice(const std::string& jp, const std::string& en,
                   const std::optional<std::string>& link = std::nullopt) {
        srv::NoticeRecord notice;
        notice.bundle = "tarnhill";
        notice.textJp = jp;
        notice.textEn = en;
        notice.linkUrl = link;
        Store().AddNotice(notice);
    }

  private:
    testsupport::TempDir countries_{"tarnhill-launcher-countries"};
    std::unique_ptr<testsupport::ServerFixture> server_;
};

}  // namespace tarnhill_test
