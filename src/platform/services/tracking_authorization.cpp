/*
 * Answers tracking questions on the desktop from a preset status, and holds the single service
 * that callers reach. A word is turned into answers, a service copies the configured answers when
 * it is built, and a request settles and logs the status before its callback is queued.
 * Configuration therefore has to happen before the first call to Active(), or it needs a new
 * service to take effect.
 */
#include "platform/services/tracking_authorization.h"

#include <fstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/system/files.h"
#include "platform/system/main_thread_queue.h"

namespace engine {
namespace {

std::unique_ptr<TrackingAuthorization>& Slot() {
    static std::unique_ptr<TrackingAuthorization> active;
    return active;
}

}  // namespace

const char* TrackingStatusName(TrackingStatus status) {
    switch (status) {
        case TrackingStatus::NotDetermined:
            return "NotDetermined";
        case TrackingStatus::Restricted:
            return "Restricted";
        case TrackingStatus::Denied:
            return "Denied";
        case TrackingStatus::Authorized:
            return "Authorized";
    }
    return "NotDetermined";
}

TrackingAuthorization& TrackingAuthorization::Active() {
    if (!Slot()) {
        Slot() = std::make_unique<DesktopTrackingAuthorization>(
            DesktopTrackingAnswers::Configured(), Files::DataDir() / "tracking.jsonl");
    }
    return *Slot();
}

void TrackingAuthorization::SetActive(std::unique_ptr<TrackingAuthorization> service) {
    Slot() = std::move(service);
}

std::optional<DesktopTrackingAnswers> DesktopTrackingAnswers::FromWord(std::string_view word) {
    DesktopTrackingAnswers answers;
    // The default is false, so every known word turns it on and "unavailable" turns it off again,
    // leaving the status NotDetermined.
    answers.available = true;
    if (word == "denied") {
        answers.status = TrackingStatus::Denied;
    } else if (word == "authorized") {
        answers.status = TrackingStatus::Authorized;
    } else if (word == "not-determined") {
        answers.status = TrackingStatus::NotDetermined;
    } else if (word == "restricted") {
        answers.status = TrackingStatus::Restricted;
    } else if (word == "unavailable") {
        answers.available = false;
    } else {
        return std::nullopt;
    }
    return answers;
}

DesktopTrackingAnswers& DesktopTrackingAnswers::Configured() {
    // Until something is configured, the service counts as unavailable and its status as
    // NotDetermined.
    static DesktopTrackingAnswers configured;
    return configured;
}

DesktopTrackingAuthorization::DesktopTrackingAuthorization(DesktopTrackingAnswers answers,
                                                           std::filesystem::path logFile)
    : answers_(answers), logFile_(std::move(logFile)) {}

void DesktopTrackingAuthorization::RequestAuthorization(std::function<void(TrackingStatus)> done) {
    // The change is kept in answers_, so Status() already reports Denied before `done` runs, and a
    // second request gets the same answer.
    if (answers_.status == TrackingStatus::NotDetermined) {
        answers_.status = TrackingStatus::Denied;
    }
    const TrackingStatus answer = answers_.status;
    if (!logFile_.empty()) {
        std::ofstream(logFile_, std::ios::app)
            << nlohmann::json{{"request", "authorization"}, {"status", TrackingStatusName(answer)}}
                   .dump()
            << '\n';
    }
    // The answer is captured by value and `this` is not, so the service may be replaced while the
    // task waits.
    MainThreadQueue::Instance().Post([done = std::move(done), answer] {
        if (done) {
            done(answer);
        }
    });
}

}  // namespace engine
