/*
 * Each device callback stores an anchor (time, frames mixed, block size, rate), and readers
 * extrapolate from it to the present. OnCallback() derives the rate from a ring of earlier
 * callbacks, then publishes all four values under a sequence counter. ReadAnchor() retries until
 * it gets a consistent copy, which the position and rate queries share. Reset() has to come first,
 * since it sets the nominal rate and latency.
 */
#include "platform/sdl/audio_position_estimator.h"

#include <algorithm>

namespace engine {

void AudioPositionEstimator::Reset(int sampleRate, double latencyFrames) {
    // The history is plain, unsynchronised data that OnCallback() also writes, so the two must not
    // overlap.
    historyCount_ = 0;
    historyNext_ = 0;
    // Falling back to 48000 keeps this above zero; OnCallback() divides by it.
    nominalFramesPerNs_ = (sampleRate > 0 ? sampleRate : 48000) / 1e9;
    sequence_.fetch_add(1, std::memory_order_acq_rel);
    anchored_.store(false, std::memory_order_relaxed);
    anchorTime_.store(0, std::memory_order_relaxed);
    anchorMixed_.store(0, std::memory_order_relaxed);
    anchorFrames_.store(0, std::memory_order_relaxed);
    anchorRate_.store(nominalFramesPerNs_, std::memory_order_relaxed);
    latencyFrames_.store(std::max(0.0, latencyFrames), std::memory_order_relaxed);
    sequence_.fetch_add(1, std::memory_order_acq_rel);
    // Without this, HeardFrame() would hold the new timeline at the old one's highest position.
    lastHeard_.store(0.0, std::memory_order_relaxed);
}

double AudioPositionEstimator::EstimateFramesPerNs(std::int64_t nowNs,
                                                   std::int64_t mixedBefore) const {
    if (historyCount_ == 0) {
        return nominalFramesPerNs_;
    }
    // Until the ring fills, slot 0 is the oldest; afterwards it is the slot about to be
    // overwritten.
    const int oldest = historyCount_ < kRateWindow ? 0 : historyNext_;
    const std::int64_t dt = nowNs - historyTime_[oldest];
    const std::int64_t df = mixedBefore - historyMixed_[oldest];
    if (dt <= 0 || df <= 0) {
        return nominalFramesPerNs_;
    }
    // At a nominal 48000 Hz, 512 frames in 10 ms measure 51200 Hz and are kept; in 4 ms they give
    // 128000 Hz, which is rejected.
    const double measured = static_cast<double>(df) / static_cast<double>(dt);
    // A measurement far from the nominal rate means a stall or a burst of
    // callbacks, not the device's clock: fall back to the nominal rate then.
    if (measured < 0.5 * nominalFramesPerNs_ || measured > 2.0 * nominalFramesPerNs_) {
        return nominalFramesPerNs_;
    }
    return measured;
}

void AudioPositionEstimator::OnCallback(std::int64_t nowNs, std::int64_t mixedBefore, int frames) {
    // A gap of many blocks (the device was paused or the system stalled) makes
    // the old history meaningless for the rate.
    if (historyCount_ > 0) {
        // Adding the window size keeps the index non-negative: a next slot of 0 gives 31.
        const int last = (historyNext_ + kRateWindow - 1) % kRateWindow;
        // 512 frames at 48000 Hz take about 10.7 ms, so a gap above roughly 85 ms clears the
        // history.
        const double expectedNs = std::max(1, frames) / nominalFramesPerNs_;
        if (static_cast<double>(nowNs - historyTime_[last]) > 8.0 * expectedNs ||
            mixedBefore < historyMixed_[last]) {
            historyCount_ = 0;
            historyNext_ = 0;
        }
    }
    // Measured before storing, because the store below overwrites the oldest entry of a full ring.
    const double rate = EstimateFramesPerNs(nowNs, mixedBefore);
    historyTime_[historyNext_] = nowNs;
    historyMixed_[historyNext_] = mixedBefore;
    historyNext_ = (historyNext_ + 1) % kRateWindow;
    historyCount_ = std::min(historyCount_ + 1, kRateWindow);

    sequence_.fetch_add(1, std::memory_order_acq_rel);
    anchorTime_.store(nowNs, std::memory_order_relaxed);
    anchorMixed_.store(mixedBefore, std::memory_order_relaxed);
    anchorFrames_.store(std::max(0, frames), std::memory_order_relaxed);
    anchorRate_.store(rate, std::memory_order_relaxed);
    anchored_.store(true, std::memory_order_relaxed);
    sequence_.fetch_add(1, std::memory_order_acq_rel);
}

AudioPositionEstimator::Anchor AudioPositionEstimator::ReadAnchor(bool* valid) const {
    Anchor anchor;
    for (;;) {
        const std::uint32_t before = sequence_.load(std::memory_order_acquire);
        if ((before & 1u) != 0) {
            continue;  // a write is in progress; it takes nanoseconds
        }
        anchor.timeNs = anchorTime_.load(std::memory_order_relaxed);
        anchor.mixedBefore = anchorMixed_.load(std::memory_order_relaxed);
        anchor.frames = anchorFrames_.load(std::memory_order_relaxed);
        anchor.framesPerNs = anchorRate_.load(std::memory_order_relaxed);
        *valid = anchored_.load(std::memory_order_relaxed);
        // Keeps the loads above from moving past the second sequence check; an unchanged even
        // number means no write overlapped them.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == before) {
            return anchor;
        }
    }
}

double AudioPositionEstimator::HeardFrame(std::int64_t nowNs) const {
    bool valid = false;
    const Anchor anchor = ReadAnchor(&valid);
    if (!valid) {
        return lastHeard_.load(std::memory_order_relaxed);
    }
    // With 1024 mixed and 512 latency, the position starts at 512, reaches 752 after 5 ms at 48000
    // Hz, and stops at 1024.
    const double base = static_cast<double>(anchor.mixedBefore) - LatencyFrames();
    const double elapsed = static_cast<double>(std::max<std::int64_t>(0, nowNs - anchor.timeNs));
    // Never more than the block handed over at the anchor: past that, the device
    // has not asked for more, so nothing more can have been heard.
    double heard = base + std::min(elapsed * anchor.framesPerNs, double(anchor.frames));
    heard = std::max(0.0, heard);

    double last = lastHeard_.load(std::memory_order_relaxed);
    // A failed exchange reloads last, so the loop ends once another reader has published an equal
    // or later position.
    while (heard > last &&
           !lastHeard_.compare_exchange_weak(last, heard, std::memory_order_relaxed)) {
    }
    return std::max(heard, last);
}

double AudioPositionEstimator::CallbackFrame() const {
    bool valid = false;
    const Anchor anchor = ReadAnchor(&valid);
    if (!valid) {
        return 0.0;
    }
    return std::max(0.0, static_cast<double>(anchor.mixedBefore) - LatencyFrames());
}

double AudioPositionEstimator::MeasuredRate() const {
    bool valid = false;
    // The flag can be ignored because Reset() already stores the nominal rate in the anchor.
    return ReadAnchor(&valid).framesPerNs * 1e9;
}

}  // namespace engine
