/*
 * Runs the desktop's two-step review exchange and holds the single flow that callers reach. A
 * successful request hands out a fresh id and a launch is accepted only with that id, so the two
 * calls have to be made in that order. Both steps settle their outcome and log it at once, then
 * post the callback to the main-thread queue.
 */
#include "platform/services/review_flow.h"

#include <fstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/system/files.h"
#include "platform/system/main_thread_queue.h"

namespace engine {
namespace {

std::unique_ptr<ReviewFlow>& Slot() {
    static std::unique_ptr<ReviewFlow> active;
    return active;
}

}  // namespace

const char* ReviewErrorName(ReviewError error) {
    switch (error) {
        case ReviewError::None:
            return "None";
        case ReviewError::ServiceUnavailable:
            return "ServiceUnavailable";
        case ReviewError::RequestFailed:
            return "RequestFailed";
        case ReviewError::LaunchFailed:
            return "LaunchFailed";
    }
    return "None";
}

ReviewFlow& ReviewFlow::Active() {
    if (!Slot()) {
        // The answer is copied here, so a later change to Configured() reaches only a flow built
        // after it. SetActive(nullptr) makes the next call build one.
        Slot() = std::make_unique<DesktopReviewFlow>(DesktopReviewFlow::Configured(),
                                                     Files::DataDir() / "review.jsonl");
    }
    return *Slot();
}

void ReviewFlow::SetActive(std::unique_ptr<ReviewFlow> flow) {
    Slot() = std::move(flow);
}

std::optional<DesktopReviewAnswer> DesktopReviewAnswerFromWord(std::string_view word) {
    if (word == "ok") {
        return DesktopReviewAnswer::Ok;
    }
    if (word == "request-error") {
        return DesktopReviewAnswer::RequestError;
    }
    if (word == "launch-error") {
        return DesktopReviewAnswer::LaunchError;
    }
    return std::nullopt;
}

DesktopReviewAnswer& DesktopReviewFlow::Configured() {
    static DesktopReviewAnswer configured = DesktopReviewAnswer::Ok;
    return configured;
}

DesktopReviewFlow::DesktopReviewFlow(DesktopReviewAnswer answer, std::filesystem::path logFile)
    : answer_(answer), logFile_(std::move(logFile)) {}

void DesktopReviewFlow::Record(const char* step, ReviewError error) const {
    if (logFile_.empty()) {
        return;
    }
    // The temporary stream closes at the end of the statement, so the line is written out before
    // the callback is posted.
    std::ofstream(logFile_, std::ios::app)
        << nlohmann::json{{"step", step}, {"error", ReviewErrorName(error)}}.dump() << '\n';
}

void DesktopReviewFlow::RequestReviewInfo(std::function<void(ReviewError, ReviewInfo)> done) {
    const ReviewError error = answer_ == DesktopReviewAnswer::RequestError
                                  ? ReviewError::RequestFailed
                                  : ReviewError::None;
    // Ids count from 1, and 0 marks a failed request. After two successes lastInfo_ is 2, so the
    // info with id 1 no longer launches.
    const ReviewInfo info{error == ReviewError::None ? ++lastInfo_ : 0};
    Record("request", error);
    // The task holds the callback and copies of the outcome but not `this`, so the flow may be
    // replaced before the task runs.
    MainThreadQueue::Instance().Post([done = std::move(done), error, info] {
        if (done) {
            done(error, info);
        }
    });
}

void DesktopReviewFlow::LaunchReview(ReviewInfo info, std::function<void(ReviewError)> done) {
    ReviewError error = ReviewError::None;
    // The zero test matters before the first request: lastInfo_ is 0 then as well, and a default
    // ReviewInfo would match it.
    if (info.id == 0 || info.id != lastInfo_) {
        // Only the information of the latest request launches a review.
        error = ReviewError::RequestFailed;
    } else if (answer_ == DesktopReviewAnswer::LaunchError) {
        error = ReviewError::LaunchFailed;
    }
    Record("launch", error);
    MainThreadQueue::Instance().Post([done = std::move(done), error] {
        if (done) {
            done(error);
        }
    });
}

}  // namespace engine
