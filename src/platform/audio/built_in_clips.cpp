#include "platform/audio/built_in_clips.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace engine {

AudioClipPtr MakeArpeggioLoop(std::string name, const int* notes, int noteCount, double stepSeconds,
                              int sampleRate) {
    if (noteCount <= 0 || stepSeconds <= 0.0 || sampleRate <= 0) {
        return nullptr;
    }
    const int stepFrames = static_cast<int>(std::lround(stepSeconds * sampleRate));
    const int frames = stepFrames * noteCount;
    AudioClipPtr clip = AudioClip::Create(std::move(name), frames, 2, sampleRate);
    if (!clip) {
        return nullptr;
    }
    std::vector<float> pcm(static_cast<std::size_t>(frames) * 2, 0.0f);
    for (int n = 0; n < noteCount; ++n) {
        const double freq = 440.0 * std::pow(2.0, (notes[n] - 69) / 12.0);
        // Alternate notes lean left and right, which makes the loop easy to
        // tell apart from a test tone.
        const float pan = (n % 2 == 0) ? 0.35f : 0.65f;
        for (int i = 0; i < stepFrames; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            // Quick attack, exponential decay, and a short fade at the step's
            // end so that nothing clicks where the loop wraps.
            const double attack = std::min(1.0, t / 0.004);
            const double tail = std::min(1.0, (stepFrames - i) / (0.01 * sampleRate));
            const double envelope = attack * tail * std::exp(-t * 7.0);
            const double tone = std::sin(2.0 * std::numbers::pi * freq * t) +
                                0.3 * std::sin(2.0 * std::numbers::pi * 2.0 * freq * t);
            const float value = static_cast<float>(0.22 * envelope * tone);
            const std::size_t at = (static_cast<std::size_t>(n) * stepFrames + i) * 2;
            pcm[at] = value * (1.0f - pan);
            pcm[at + 1] = value * pan;
        }
    }
    clip->SetData(pcm, 0);
    return clip;
}

AudioClipPtr MakeBuiltInClip(std::string_view name) {
    if (name == "sound/demo_loop") {
        // C major, up and back down, eight notes at 120 beats per minute.
        static const int kNotes[] = {72, 76, 79, 84, 88, 84, 79, 76};
        return MakeArpeggioLoop("sound/demo_loop", kNotes, 8, 0.25, 44100);
    }
    return nullptr;
}

}  // namespace engine
