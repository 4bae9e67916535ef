// The sound manager: effects published by name, the title music's fades.
#include "frontend/SoundMng.h"

#include <gtest/gtest.h>

#include "platform/audio/audio_clip.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"

namespace {

engine::AudioClipPtr Silence(double seconds) {
    return engine::AudioClip::Create("silence", static_cast<int>(seconds * 44100), 1, 44100);
}

TEST(SoundMng, EffectsArePublishedAndTheTitleMusicFadesInAndOut) {
    engine::HeadlessHost host;
    engine::Object* obj = engine::Object::Create("SoundMng");
    obj->SetActive(false);
    auto* sound = obj->AddComponent<SoundMng>();
    engine::Object* bgm = engine::Object::Create("MainBgm", obj);
    auto* music = bgm->AddComponent<engine::AudioSource>();
    music->SetClip(Silence(30));
    music->SetLoop(true);
    music->SetVolume(0.0f);
    sound->MainBgm = bgm;
    for (std::string_view name : SoundMng::kEffectNames) {
        engine::Object* fx = engine::Object::Create(std::string(name), obj);
        auto* source = fx->AddComponent<engine::AudioSource>();
        source->SetClip(Silence(0.2));
        *sound->EffectField(name) = source;
    }
    EXPECT_EQ(sound->EffectField("nothing"), nullptr);
    obj->SetActive(true);
    EXPECT_EQ(SoundMng::gameStone.Get(), sound->GameStone.Get());
    EXPECT_EQ(SoundMng::treasureGet.Get(), sound->TreasureGet.Get());
    EXPECT_EQ(SoundMng::gameClear->Owner()->Name(), "gameClear");
    SoundMng::PlayEffect(SoundMng::gameStone);
    EXPECT_TRUE(SoundMng::gameStone->IsPlaying());

    sound->MainBgmPlay();
    EXPECT_TRUE(music->IsPlaying());
    host.Step(60);
    EXPECT_NEAR(music->Volume(), 0.5f, 0.02f);
    host.Step(61);
    EXPECT_FLOAT_EQ(music->Volume(), 1.0f);

    sound->MainBgmStop();
    host.Step(30);
    EXPECT_NEAR(music->Volume(), 0.5f, 0.03f);
    EXPECT_TRUE(music->IsPlaying());
    host.Step(31);
    EXPECT_FLOAT_EQ(music->Volume(), 0.0f);
    EXPECT_FALSE(music->IsPlaying());
}

}  // namespace
