// The headless host's audio output. It is not real time: each game frame it
// mixes exactly the samples that 1/60 s of output holds, with the fractions
// carried from frame to frame (44100 Hz gives 735 every frame, 44056 Hz gives
// 734 or 735 so that 60 frames hold exactly 44056). The heard frame is the mixed
// frame, so every position a source reports is exact and every test repeatable;
// before each mix it waits for streamed clips to be decoded that far, so what
// they play is exact too.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/system/frame_service.h"

namespace engine {

class HeadlessAudio : public AudioOutput, public FrameService {
  public:
    static constexpr int kFramesPerSecond = 60;
    // How long one frame's mix waits for streamed clips to be decoded.
    static constexpr double kStreamWaitSeconds = 10.0;

    // Attaches itself to the mixer (starting a fresh audio timeline) and, with
    // `registerService`, to the frame loop.
    explicit HeadlessAudio(int sampleRate = 44100, bool registerService = true);
    ~HeadlessAudio() override;
    HeadlessAudio(const HeadlessAudio&) = delete;
    HeadlessAudio& operator=(const HeadlessAudio&) = delete;

    int SampleRate() const override { return sampleRate_; }
    double HeardFrame() const override;

    // FrameService: mixes one game frame's worth of output.
    void BeginFrame(double dt) override;
    void EndFrame() override {}

    // Mixes the next game frame's samples; returns how many frames that was.
    int MixFrame();
    // Mixes exactly `frames` output frames (for tests that need sub-frame steps).
    void MixSamples(int frames);

    std::int64_t GameFrames() const { return gameFrames_; }

    // While capturing, every mixed stereo frame is appended to Captured()
    // (interleaved left, right), counted from the output frame CaptureStart().
    void SetCapture(bool on);
    const std::vector<float>& Captured() const { return captured_; }
    std::int64_t CaptureStart() const { return captureStart_; }
    // The block mixed last (interleaved stereo).
    const std::vector<float>& LastBlock() const { return block_; }

  private:
    int sampleRate_;
    bool registered_;
    std::int64_t gameFrames_ = 0;
    std::int64_t framesOut_ = 0;
    bool capture_ = false;
    std::int64_t captureStart_ = 0;
    std::vector<float> block_;
    std::vector<float> captured_;
};

}  // namespace engine
