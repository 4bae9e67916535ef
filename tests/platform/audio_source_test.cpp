// The AudioSource component on the headless host: play on enable, silence on
// disable, clones, and the per-frame position the game reads.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/audio_clock.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_host.h"

namespace engine {
namespace {

// Runs AudioSource components on a headless host, where each step advances the game and mixes 735
// output frames, then checks what the component reports. The host comes first in each test, before
// the objects and the steps that move playback on. The clips hold a constant value because these
// tests compare positions and settings, not samples.
AudioClipPtr ToneClip(int frames) {
    AudioClipPtr clip = AudioClip::Create("tone", frames, 1, 44100);
    clip->SetData(std::vector<float>(static_cast<std::size_t>(frames), 0.5f), 0);
    return clip;
}

TEST(AudioSourceTest, PlayOnAwakeStartsOnEnableAndDisableStops) {
    HeadlessHost host;
    Object* holder = Object::Create("holder");
    // Kept inactive while the source is set up, so that enabling happens only once the clip and
    // the play-on-awake flag are in place.
    holder->SetActive(false);
    auto* source = holder->AddComponent<AudioSource>();
    source->SetClip(ToneClip(44100));
    source->SetPlayOnAwake(true);
    EXPECT_FALSE(source->IsPlaying());
    holder->SetActive(true);
    EXPECT_TRUE(source->IsPlaying());
    host.Step(3);
    EXPECT_EQ(source->TimeSamples(), 3 * 735);
    source->SetEnabled(false);
    EXPECT_FALSE(source->IsPlaying());
}

TEST(AudioSourceTest, PositionReadInUpdateIsExactEveryFrame) {
    HeadlessHost host;
    struct Reader : Component {
        AudioSource* source = nullptr;
        std::vector<int> seen;
        void Update() override { seen.push_back(source->TimeSamples()); }
    };
    Object* music = Object::Create("music");
    auto* source = music->AddComponent<AudioSource>();
    source->SetClip(ToneClip(44100 * 2));
    source->SetOutputGroup(AudioGroup::Music);
    auto* reader = music->AddComponent<Reader>();
    reader->source = source;
    source->Play();
    host.Step(4);
    // The first Update already reads 735, so a step mixes its audio before it runs Update. The
    // last value, 2940, matches the clock after the steps.
    EXPECT_EQ(reader->seen, (std::vector<int>{735, 1470, 2205, 2940}));
    EXPECT_DOUBLE_EQ(Audio::DspTime(), 2940.0 / 44100);
}

TEST(AudioSourceTest, CloneCopiesSettingsNotPlayback) {
    HeadlessHost host;
    Object* original = Object::Create("se");
    auto* source = original->AddComponent<AudioSource>();
    source->SetClip(ToneClip(1000));
    source->SetVolume(0.25f);
    source->SetPitch(1.5f);
    source->SetLoop(true);
    source->SetOutputGroup(AudioGroup::SE);
    source->Play();
    host.Step(1);
    // Cloned while the original is playing and one frame in, so the clone would show any playback
    // state it had taken over.
    Object* copy = Instantiate(*original);
    auto* cloned = copy->GetComponent<AudioSource>();
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->Clip(), source->Clip());
    EXPECT_EQ(cloned->Volume(), 0.25f);
    EXPECT_EQ(cloned->Pitch(), 1.5f);
    EXPECT_TRUE(cloned->Loop());
    EXPECT_EQ(cloned->OutputGroup(), AudioGroup::SE);
    EXPECT_FALSE(cloned->IsPlaying());
    EXPECT_TRUE(source->IsPlaying());
}

}  // namespace
}  // namespace engine
