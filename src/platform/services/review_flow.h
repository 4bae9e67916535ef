// The platform's in-app review flow: first ask for the review's information,
// then launch the review with it; each step completes later on the main
// thread with an error code, ReviewError::None meaning success. The desktop
// has no store to review in, so its flow is a small one of our own whose
// answers come from the command line (--review) or a test, and which appends
// each step and its outcome to <data-dir>/review.jsonl.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace engine {

enum class ReviewError { None, ServiceUnavailable, RequestFailed, LaunchFailed };

// "None", "ServiceUnavailable", "RequestFailed", "LaunchFailed".
const char* ReviewErrorName(ReviewError error);

// What the first step hands to the second.
struct ReviewInfo {
    std::uint64_t id = 0;
};

class ReviewFlow {
  public:
    virtual ~ReviewFlow() = default;

    virtual void RequestReviewInfo(std::function<void(ReviewError, ReviewInfo)> done) = 0;
    virtual void LaunchReview(ReviewInfo info, std::function<void(ReviewError)> done) = 0;

    // The flow set last, or the desktop one (its answers as last configured)
    // when none is set.
    static ReviewFlow& Active();
    static void SetActive(std::unique_ptr<ReviewFlow> flow);
};

// Which step of the desktop flow fails: the command line's --review words.
enum class DesktopReviewAnswer { Ok, RequestError, LaunchError };

// "ok", "request-error" or "launch-error"; nothing for another word.
std::optional<DesktopReviewAnswer> DesktopReviewAnswerFromWord(std::string_view word);

class DesktopReviewFlow : public ReviewFlow {
  public:
    DesktopReviewFlow(DesktopReviewAnswer answer, std::filesystem::path logFile);

    void RequestReviewInfo(std::function<void(ReviewError, ReviewInfo)> done) override;
    void LaunchReview(ReviewInfo info, std::function<void(ReviewError)> done) override;

    // The answer a desktop flow made from now on starts with.
    static DesktopReviewAnswer& Configured();

  private:
    void Record(const char* step, ReviewError error) const;

    DesktopReviewAnswer answer_;
    std::filesystem::path logFile_;
    std::uint64_t lastInfo_ = 0;
};

}  // namespace engine
