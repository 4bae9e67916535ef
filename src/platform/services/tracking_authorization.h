// The platform's ad-tracking authorization: whether the service exists on
// this device, the player's current answer, and asking the player. Phones
// have a system prompt for it; the desktop has none, so its service is a
// small one of our own whose answers come from the command line (--tracking)
// or a test, and which appends what it was asked and what it answered to
// <data-dir>/tracking.jsonl.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace engine {

enum class TrackingStatus { NotDetermined, Restricted, Denied, Authorized };

// "NotDetermined", "Restricted", "Denied", "Authorized".
const char* TrackingStatusName(TrackingStatus status);

class TrackingAuthorization {
  public:
    virtual ~TrackingAuthorization() = default;

    virtual bool Available() const = 0;
    virtual TrackingStatus Status() const = 0;
    // Asks the player; `done` runs later on the main thread with the answer.
    virtual void RequestAuthorization(std::function<void(TrackingStatus)> done) = 0;

    // The service set last, or the desktop one (its answers as last
    // configured) when none is set.
    static TrackingAuthorization& Active();
    static void SetActive(std::unique_ptr<TrackingAuthorization> service);
};

// What the desktop service answers: the command line's --tracking words.
struct DesktopTrackingAnswers {
    bool available = false;  // as on a device without the service
    TrackingStatus status = TrackingStatus::NotDetermined;

    // "denied", "authorized", "not-determined", "restricted" or "unavailable";
    // nothing for another word.
    static std::optional<DesktopTrackingAnswers> FromWord(std::string_view word);
    // The answers a desktop service made from now on starts with.
    static DesktopTrackingAnswers& Configured();
};

class DesktopTrackingAuthorization : public TrackingAuthorization {
  public:
    DesktopTrackingAuthorization(DesktopTrackingAnswers answers, std::filesystem::path logFile);

    bool Available() const override { return answers_.available; }
    TrackingStatus Status() const override { return answers_.status; }
    // No dialog exists here: a status the player has not decided yet is
    // settled as denied (nothing is tracked without a yes); a decided one is
    // answered as it is, as a phone answers a second request.
    void RequestAuthorization(std::function<void(TrackingStatus)> done) override;

  private:
    DesktopTrackingAnswers answers_;
    std::filesystem::path logFile_;
};

}  // namespace engine
