// The headless host with its virtual audio output (44100 Hz, exactly 735 samples
// per 1/60 s frame) with helpers to author music objects the way the game does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "music/music.h"
#include "platform/audio/audio_clip.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/system/log.h"

namespace music_test {

constexpr int kRate = 44100;
constexpr int kFrameSamples = 735;
// The common grid at 120 BPM: 5512 samples per unit, 22050 per beat, 88200 per bar.
constexpr int kUnit = 5512;
constexpr int kBeat = 22050;
constexpr int kBar = 88200;

// A mono clip whose sample i holds (i + 1) / 1e6, so a copied range can be recognised.
inline engine::AudioClipPtr RampClip(const std::string& name, int samples) {
    engine::AudioClipPtr clip = engine::AudioClip::Create(name, samples, 1, kRate);
    std::vector<float> data(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        data[static_cast<size_t>(i)] = static_cast<float>(i + 1) / 1e6f;
    }
    clip->SetData(data, 0);
    return clip;
}

inline Music::Section MakeSection(const std::string& name, int startBar, double tempo = 120.0,
                                  ClipType loopType = ClipType::None) {
    Music::Section section(startBar, 4, 16, tempo);
    section.Name = name;
    section.LoopType = loopType;
    return section;
}

struct MusicSpec {
    std::string name = "MusicMng";
    int clipSamples = 8 * kBar;
    std::vector<Music::Section> sections{MakeSection("Main", 0)};
    bool loop = false;
    bool playOnAwake = false;
    bool sectionClips = false;
    int entryPointSample = 0;
    engine::AudioClipPtr clip;  // the track; a ramp of clipSamples when not set
};

// Two sections: "A" at 120 BPM from bar 0, "B" at 60 BPM from bar 2 (sample 176400).
inline MusicSpec TwoTempoSpec() {
    MusicSpec spec;
    spec.sections = {MakeSection("A", 0), MakeSection("B", 2, 60.0)};
    return spec;
}

class MusicSceneTest : public ::testing::Test {
  protected:
    MusicSceneTest() { RestartHost(); }

    // A fresh host: a new scene and a new audio timeline.
    void RestartHost() {
        host_.reset();
        engine::HeadlessHost::Options options;
        options.sampleRate = kRate;
        options.http = false;
        host_ = std::make_unique<engine::HeadlessHost>(options);
    }

    // Authored inactive, then activated, so creation set-up sees the finished table.
    Music* MakeMusic(const MusicSpec& spec) {
        engine::Object* object = engine::Object::Create(spec.name);
        object->SetActive(false);
        engine::AudioSource* source = object->AddComponent<engine::AudioSource>();
        source->SetClip(spec.clip ? spec.clip : RampClip(spec.name + "_track", spec.clipSamples));
        source->SetLoop(spec.loop);
        source->SetPlayOnAwake(spec.playOnAwake);
        Music* music = object->AddComponent<Music>();
        music->EntryPointSample = spec.entryPointSample;
        music->CreateSectionClips = spec.sectionClips;
        music->SetSections(spec.sections);
        object->SetActive(true);
        return music;
    }

    void Step(int frames = 1) { host_->Step(frames); }

    // Moves the current source so that the next frame's update reads exactly `sample`.
    void StepTo(int sample) {
        Music::CurrentSource()->SetTimeSamples(sample - kFrameSamples);
        Step();
        ASSERT_EQ(Music::TimeSamples(), sample);
    }

    std::unique_ptr<engine::HeadlessHost> host_;
};

}  // namespace music_test
