// The analytics client: an application name and version, then tracked screen
// views and events. The desktop client appends every hit as one JSON line to
// <data-dir>/analytics.jsonl, and also posts it to a collector when the
// configuration names one ("AnalyticsCollectorURL"), so nothing is sent
// anywhere unless an operator asks for it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class Analytics {
  public:
    virtual ~Analytics() = default;

    virtual void SetProfileId(const std::string& id) = 0;
    virtual void SetAppName(const std::string& name) = 0;
    virtual void SetAppVersion(const std::string& version) = 0;
    virtual void StartSession() = 0;
    virtual void LogScreen(const std::string& screenName) = 0;
    virtual void LogEvent(const std::string& category, const std::string& action) = 0;
    virtual void StopSession() = 0;

    // The client the game talks to; a LocalAnalytics on the data folder unless
    // one was set.
    static Analytics& Active();
    // Whether a client has been set (or made by Active()).
    static bool HasActive();
    static void SetActive(std::unique_ptr<Analytics> analytics);
};

class LocalAnalytics : public Analytics {
  public:
    // `collectorUrl` empty: only the file is written.
    LocalAnalytics(std::filesystem::path file, std::string collectorUrl);

    void SetProfileId(const std::string& id) override { profileId_ = id; }
    void SetAppName(const std::string& name) override { appName_ = name; }
    void SetAppVersion(const std::string& version) override { appVersion_ = version; }
    void StartSession() override;
    void LogScreen(const std::string& screenName) override;
    void LogEvent(const std::string& category, const std::string& action) override;
    void StopSession() override;

    const std::filesystem::path& File() const { return file_; }
    bool Tracking() const { return tracking_; }

  private:
    void Hit(const std::string& type, const std::string& name, const std::string& detail);

    std::filesystem::path file_;
    std::string collectorUrl_;
    std::string profileId_;
    std::string appName_;
    std::string appVersion_;
    bool tracking_ = false;
};

}  // namespace engine
