// Turns the sound device's callbacks into the position the listener hears now.
//
// A device asks for a whole block at a time, so counting blocks alone gives a
// position that stands still for a block (10 ms and more) and then jumps. This
// estimator remembers when each block was requested, measures how fast the
// device really consumes frames (a "48 kHz" device seldom runs at exactly
// 48,000 frames per second of our clock), and interpolates from the last
// callback with that rate, less the frames still queued between us and the
// speaker.
//
// Guarantees, for any reader between two Reset() calls:
//  - the position never decreases;
//  - it never runs more than one block past the last callback's count, and is
//    re-anchored to that count at every callback, so a stalled or drifting
//    device cannot carry it away from what was really mixed;
//  - it never exceeds the frames mixed so far.
//
// Threading: OnCallback() is called by the device thread only. HeardFrame() may
// be called from any thread, including from inside the mixer while the device
// thread is in OnCallback(); it takes no lock (the anchor is a seqlock).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace engine {

class AudioPositionEstimator {
  public:
    // Starts a new timeline: nothing heard yet. latencyFrames is how many frames
    // the device still holds between a block being requested and its first frame
    // reaching the listener, beyond the block being played.
    void Reset(int sampleRate, double latencyFrames);

    // A block of `frames` frames is being requested at monotonic time nowNs;
    // `mixedBefore` frames had been mixed before it.
    void OnCallback(std::int64_t nowNs, std::int64_t mixedBefore, int frames);

    // The frame heard at monotonic time nowNs (0 before the first callback).
    double HeardFrame(std::int64_t nowNs) const;
    // What the callbacks alone tell: the frames consumed at the last callback,
    // less the latency. Steps once per block.
    double CallbackFrame() const;

    // The measured consumption rate in frames per second (the nominal rate until
    // enough callbacks have been seen).
    double MeasuredRate() const;
    double LatencyFrames() const { return latencyFrames_.load(std::memory_order_relaxed); }

  private:
    struct Anchor {
        std::int64_t timeNs = 0;
        std::int64_t mixedBefore = 0;
        int frames = 0;
        double framesPerNs = 0.0;
    };

    // Callbacks over which the rate is measured: long enough to average out the
    // scheduling jitter of one callback, short enough to follow a clock drift.
    static constexpr int kRateWindow = 32;

    Anchor ReadAnchor(bool* valid) const;
    double EstimateFramesPerNs(std::int64_t nowNs, std::int64_t mixedBefore) const;

    // Writer-only history for the rate.
    std::array<std::int64_t, kRateWindow> historyTime_{};
    std::array<std::int64_t, kRateWindow> historyMixed_{};
    int historyCount_ = 0;
    int historyNext_ = 0;
    double nominalFramesPerNs_ = 48000.0 / 1e9;

    // Seqlock-published anchor: odd sequence while being written.
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<std::int64_t> anchorTime_{0};
    std::atomic<std::int64_t> anchorMixed_{0};
    std::atomic<int> anchorFrames_{0};
    std::atomic<double> anchorRate_{0.0};
    std::atomic<bool> anchored_{false};
    std::atomic<double> latencyFrames_{0.0};

    // The highest position handed out, so that readers never see it decrease.
    mutable std::atomic<double> lastHeard_{0.0};
};

}  // namespace engine
