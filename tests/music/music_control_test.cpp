// Class-wide playback control and the queries that measure the playback against the
// grid, without section clips.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "music_fixture.h"

namespace music_test {
namespace {

// Builds one or two music objects, plays them on the headless host, places the source at chosen
// samples and compares what the static Music calls report with values worked out from the grid.
// Several calls act at once on the source while the musical position is refreshed by the next
// frame's update, so the tests check some results before a Step and others after it. Playback
// state is reached through the current Music, which is why a second Play affects the first object.
class MusicControlTest : public MusicSceneTest {
  protected:
    // Uses the default spec: one 120 BPM section from bar 0, eight bars, no loop. The single Step
    // runs the first update, so the source has already advanced 735 samples when a test begins.
    void PlayMain() {
        MakeMusic({});
        Music::Play("MusicMng", "Main");
        Step();
    }
};

TEST_F(MusicControlTest, LagInBothHalvesOfAUnit) {
    struct Case {
        int sample;
        double lag, lagAbs;
    };
    const double unit = kUnit / 44100.0;
    // Lag is measured to the nearest unit and is negative when that unit is still ahead. Sample
    // 93000 is 4800 past bar 1, beyond the half of 2756, so the lag is 4800 - 5512 = -712 samples.
    // The last row sits exactly on the midpoint, which counts as the second half.
    const Case cases[] = {
        {1000, 1000 / 44100.0, 1000 / 44100.0},                 // first half
        {93000, 4800 / 44100.0 - unit, unit - 4800 / 44100.0},  // second half
        {kUnit + kUnit / 2, kUnit / 2 / 44100.0 - unit, unit - kUnit / 2 / 44100.0},
    };
    PlayMain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        StepTo(c.sample);
        EXPECT_DOUBLE_EQ(Music::Lag(), c.lag);
        EXPECT_DOUBLE_EQ(Music::LagAbs(), c.lagAbs);
        EXPECT_GE(Music::LagAbs(), 0.0);
        EXPECT_DOUBLE_EQ(Music::LagUnit(), c.lag / unit);
    }
}

TEST_F(MusicControlTest, MusicalTimeWithinASection) {
    PlayMain();
    StepTo(93000);  // just (1, 0, 0), 4800 samples in
    // About 0.871 of a unit. Musical time counts units, so bar 1 gives 16.871, and a timing still
    // ahead gives a negative distance: (1, 1, 0) is unit 20, hence -3.129.
    const float fraction = static_cast<float>(4800.0 / kUnit);
    EXPECT_FLOAT_EQ(Music::MusicalTime(), 16.0f + fraction);
    EXPECT_FLOAT_EQ(Music::MusicalTimeBar(), (16.0f + fraction) / 16.0f);
    EXPECT_FLOAT_EQ(Music::MusicalTimeFrom(Music::Just()), fraction);
    EXPECT_FLOAT_EQ(Music::MusicalTimeFrom(Timing(0, 2, 0)), 8.0f + fraction);
    EXPECT_FLOAT_EQ(Music::MusicalTimeFrom(Timing(1, 1, 0)), fraction - 4.0f);
    EXPECT_EQ(Timing(1, 1, 0).CurrentMusicalTime(), 20);
    // A cycle of 16 units with the cosine's -1 to 1 mapped onto 0 to 2, which is the same as
    // adding 1.
    EXPECT_FLOAT_EQ(
        Music::MusicalCos(16.0f, 0.0f, 0.0f, 2.0f),
        static_cast<float>(std::cos((16.0 + fraction) * 2.0 * std::numbers::pi / 16.0) + 1.0));
}

TEST_F(MusicControlTest, MusicalTimeFromAcrossSections) {
    // "B" has 3 units per beat and 12 per bar: 7350 samples a unit, bars of 88200.
    MusicSpec spec;
    Music::Section b(2, 3, 12, 120.0);
    b.Name = "B";
    spec.sections = {MakeSection("A", 0), b};
    MakeMusic(spec);
    Music::Play("MusicMng", "A");
    Step();
    // B starts at bar 2, so this is one full bar into it, and the distance from A has to count
    // units of two different lengths.
    StepTo(3 * kBar + 1000);  // section B, just (3, 0, 0)
    ASSERT_EQ(Music::CurrentSectionIndex(), 1);
    ASSERT_EQ(Music::Just(), Timing(3, 0, 0));
    const float fraction = static_cast<float>(1000.0 / 7350);
    // From bar 1 of A: 16 units to B's start, then 12 units of B.
    EXPECT_FLOAT_EQ(Music::MusicalTimeFrom(Timing(1, 0, 0)), 28.0f + fraction);
    EXPECT_FLOAT_EQ(Music::MusicalTimeFrom(Timing(3, 0, 0)), fraction);
    // Two beats of B are 6 units, not the 8 that A's grid would give.
    EXPECT_FLOAT_EQ(Music::MusicalTimeFrom(Timing(3, 2, 0)), fraction - 6.0f);
    EXPECT_EQ(Music::UnitPerBeat(), 3);
    EXPECT_EQ(Music::UnitPerBar(), 12);
}

TEST_F(MusicControlTest, SeekMovesToTheUnitsFirstSample) {
    PlayMain();
    struct Case {
        Timing target;
        int sample;
    };
    // The offset is a unit count times 5512: (2, 1, 3) is 2 * 16 + 4 + 3 = 39 units. For (1, 0, 0)
    // that gives 88192, 8 samples short of the 88200 bar.
    const Case cases[] = {
        {{2, 1, 3}, 39 * kUnit},
        {{0, 0, 0}, 0},
        {{0, 0, 1}, kUnit},
        {{1, 0, 0}, 16 * kUnit},  // the unit grid, not the bar length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.ToString());
        Music::Seek(c.target);
        EXPECT_EQ(Music::TimeSamples(), c.sample);
    }
    Music::Seek(Timing(2, 1, 3));
    // Seek moves the source only; the musical position follows on this update, which reads 214968
    // + 735 = 215703, inside the target unit.
    Step();
    EXPECT_EQ(Music::Just(), Timing(2, 1, 3));
}

TEST_F(MusicControlTest, SeekIntoALaterSectionAndSeekToSection) {
    MusicSpec spec;
    spec.entryPointSample = 500;
    spec.sections = {MakeSection("A", 0), MakeSection("B", 2, 60.0)};
    MakeMusic(spec);
    Music::Play("MusicMng", "A");
    Step();

    // The offset is counted in the target section's units (B's are 11025 samples at 60
    // BPM), so the clock lands on the position asked for whichever section it stood in;
    // the section itself follows on the next update.
    struct Case {
        Timing target;
        int sample;
        int sectionBefore, sectionAfter;
    };
    // B begins two bars after the entry point. (3, 1, 2) is one bar, one beat and two units into
    // it, so 16 + 4 + 2 = 22 of B's units.
    const Case cases[] = {
        {{3, 0, 0}, 500 + 2 * kBar + 16 * 11025, 0, 1},  // into B from A
        {{3, 1, 2}, 500 + 2 * kBar + 22 * 11025, 1, 1},  // inside B
        {{1, 0, 1}, 500 + 17 * kUnit, 1, 0},             // back into A from B
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.ToString());
        Music::Seek(c.target);
        EXPECT_EQ(Music::TimeSamples(), c.sample);
        EXPECT_EQ(Music::CurrentSectionIndex(), c.sectionBefore);
        Step();
        EXPECT_EQ(Music::CurrentSectionIndex(), c.sectionAfter);
        EXPECT_EQ(Music::Just(), c.target);
    }

    // Unlike Seek, SeekToSection switches the section index and the unit length at once, with no
    // Step in between. Only Just still waits for the update, as the check after B shows.
    Music::SeekToSection("A");
    EXPECT_EQ(Music::TimeSamples(), 500);
    EXPECT_EQ(Music::CurrentSectionIndex(), 0);
    EXPECT_DOUBLE_EQ(Music::MusicTimeUnit(), kUnit / 44100.0);

    Music::SeekToSection("B");
    EXPECT_EQ(Music::TimeSamples(), 500 + 2 * kBar);
    EXPECT_EQ(Music::CurrentSectionIndex(), 1);
    EXPECT_DOUBLE_EQ(Music::MusicTimeUnit(), 11025 / 44100.0);
    Step();
    EXPECT_EQ(Music::Just(), Timing(2, 0, 0));

    engine::LogCapture log;
    // An unknown name is logged and leaves the current section as it was.
    Music::SeekToSection("Coda");
    EXPECT_EQ(log.Count("Can't find section name: Coda"), 1);
    EXPECT_EQ(Music::CurrentSectionIndex(), 1);
}

TEST_F(MusicControlTest, PlayWhileAnotherPlaysStopsIt) {
    MakeMusic({.name = "First"});
    Music* second = MakeMusic({.name = "Second"});
    Music::Play("First", "Main");
    Step(30);
    // Kept before the second Play, because CurrentSource follows the current music and would no
    // longer lead to this source.
    engine::AudioSource* first = Music::CurrentSource();
    ASSERT_TRUE(first->IsPlaying());

    Music::Play("Second", "Main");
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_EQ(Music::Current(), second);
    Step();
    EXPECT_TRUE(Music::IsJustChanged());
    EXPECT_EQ(Music::Just(), Timing(0, 0, 0));
    EXPECT_EQ(Music::CurrentMusicName(), "Second");
}

TEST_F(MusicControlTest, PlayRestartsTheClockAfterStop) {
    PlayMain();
    StepTo(3 * kBar + 100);
    Music::Stop();
    Step();
    // Stopping leaves the last position readable; it is the next Play that resets it.
    ASSERT_EQ(Music::Just(), Timing(3, 0, 0));

    Music::Play("MusicMng", "Main");
    // The clock starts one unit before the beginning, so the first update sees a change into (0,
    // 0, 0) and the opening unit is reported as just changed.
    EXPECT_EQ(Music::Just(), Timing(0, 0, -1));
    EXPECT_EQ(Music::NumRepeat(), 0);
    Step();
    EXPECT_TRUE(Music::IsJustChanged());
    EXPECT_EQ(Music::Just(), Timing(0, 0, 0));
    EXPECT_EQ(Music::NumRepeat(), 0);
}

TEST_F(MusicControlTest, TempoChangeTakesEffectWithASectionName) {
    PlayMain();
    Music::Stop();
    // Writing the tempo does not touch the computed grid. Play without a section name keeps the
    // old unit length, and Play with one computes it again.
    Music::CurrentSection()->Tempo = 60.0;

    Music::Play("MusicMng");
    EXPECT_DOUBLE_EQ(Music::MusicTimeUnit(), kUnit / 44100.0);  // grid kept as it was
    Music::Stop();

    Music::Play("MusicMng", Music::CurrentSection()->Name);
    EXPECT_DOUBLE_EQ(Music::MusicTimeUnit(), 11025 / 44100.0);
    // One beat at 60 BPM is 44100 samples. On the old 120 BPM grid this sample would already be in
    // beat 2.
    StepTo(44100 + 100);
    EXPECT_EQ(Music::Just(), Timing(0, 1, 0));
}

TEST_F(MusicControlTest, PlayWithUnknownNames) {
    PlayMain();
    engine::LogCapture log;
    // A failed music lookup changes nothing: the playing music stays current and keeps running.
    Music::Play("Nobody", "Main");
    EXPECT_EQ(log.Count("Can't find music name: Nobody"), 1);
    EXPECT_EQ(Music::CurrentMusicName(), "MusicMng");
    EXPECT_TRUE(Music::IsPlaying());

    // An unknown section still plays, from where the source stands.
    Music::Stop();
    Music::Play("MusicMng", "Bridge");
    EXPECT_EQ(log.Count("Can't find section name: Bridge"), 1);
    EXPECT_TRUE(Music::IsPlaying());
}

TEST_F(MusicControlTest, QuantizePlayAtOnceOrOnTheNextUnit) {
    PlayMain();
    engine::Object* soundObject = engine::Object::Create("Tick");
    engine::AudioSource* tick = soundObject->AddComponent<engine::AudioSource>();
    // At 4000 samples the clip outlasts a 735-sample frame, so the sound is still playing when
    // checked after the Step below.
    tick->SetClip(RampClip("tick", 4000));
    Music* music = Music::Current();

    StepTo(1000);  // first half, LagUnit 0.18
    Music::QuantizePlay(tick, 2, 0.5f);
    EXPECT_TRUE(tick->IsPlaying());
    EXPECT_FLOAT_EQ(tick->Pitch(), Music::PITCH_UNIT * Music::PITCH_UNIT);
    // Stopped so that the next IsPlaying check can't be satisfied by this first start.
    tick->Stop();

    // The lag of 0.18 units exceeds the allowed 0.1, so the sound waits for the next unit. Its
    // pitch is set when queued, not when it starts.
    Music::QuantizePlay(tick, 0, 0.1f);  // early, but not early enough
    EXPECT_FALSE(tick->IsPlaying());
    EXPECT_EQ(music->QueuedSoundCount(), 1);
    EXPECT_FLOAT_EQ(tick->Pitch(), 1.0f);

    StepTo(kUnit - 10);  // second half: queued as well
    // Even a range of a whole unit doesn't start a sound in the second half. The same source may
    // be queued twice, and the later call's pitch replaces the earlier one: 12 steps down halves
    // it.
    Music::QuantizePlay(tick, -12, 1.0f);
    EXPECT_EQ(music->QueuedSoundCount(), 2);
    EXPECT_NEAR(tick->Pitch(), 0.5f, 1e-5f);
    Step();  // just changes to (0, 0, 1)
    ASSERT_TRUE(Music::IsJustChanged());
    EXPECT_TRUE(tick->IsPlaying());
    EXPECT_EQ(music->QueuedSoundCount(), 0);
}

TEST_F(MusicControlTest, QueuedSoundDestroyedBeforeItsUnitIsSkipped) {
    PlayMain();
    engine::Object* soundObject = engine::Object::Create("Tick");
    engine::AudioSource* tick = soundObject->AddComponent<engine::AudioSource>();
    // Sample 4512. The next two frames read 5247 and 5982, so the object is gone before the unit
    // boundary at 5512 is crossed and the queue is emptied.
    StepTo(kUnit - 1000);  // second half
    Music::QuantizePlay(tick, 0, 1.0f);
    engine::Destroy(soundObject);
    Step();  // still in the same unit; the sound is gone at the end of this frame
    ASSERT_FALSE(Music::IsJustChanged());
    Step();
    ASSERT_TRUE(Music::IsJustChanged());
    EXPECT_EQ(Music::Current()->QueuedSoundCount(), 0);
}

TEST_F(MusicControlTest, SectionLookupsAndWarnings) {
    MakeMusic(TwoTempoSpec());
    engine::LogCapture log;
    EXPECT_EQ(Music::SectionCount(), 2);
    EXPECT_EQ(Music::GetSection(1)->Name, "B");
    EXPECT_EQ(Music::GetSection("A"), Music::GetSection(0));
    // A missing name returns null silently, while an index out of range also logs a warning.
    EXPECT_EQ(Music::GetSection("Z"), nullptr);
    EXPECT_EQ(log.Lines().size(), 0u);

    EXPECT_EQ(Music::GetSection(2), nullptr);
    EXPECT_EQ(Music::GetSection(-1), nullptr);
    EXPECT_EQ(Music::Current()->SectionAt(7), nullptr);
    EXPECT_TRUE(log.Contains("Section index out of range! index = 2, SectionCount = 2"));
    EXPECT_TRUE(log.Contains("Section index out of range! index = -1, SectionCount = 2"));
    EXPECT_TRUE(log.Contains("Section index out of range! index = 7, SectionCount = 2"));

    EXPECT_FALSE(Music::IsJustChangedSection("Z"));
    EXPECT_TRUE(log.Contains("Can't find section name: Z"));
}

TEST_F(MusicControlTest, VolumeAndPlaybackStateOfTheSource) {
    PlayMain();
    Music::SetVolume(0.25f);
    EXPECT_FLOAT_EQ(Music::CurrentSource()->Volume(), 0.25f);
    // Only the one frame from PlayMain has been played so far.
    EXPECT_FLOAT_EQ(Music::AudioTimeSec(), kFrameSamples / 44100.0f);
    EXPECT_FALSE(Music::IsTransitioning());
    Music::Pause();
    EXPECT_FALSE(Music::IsPlaying());
    Music::Resume();
    EXPECT_TRUE(Music::IsPlaying());
    Music::Stop();
    EXPECT_FALSE(Music::IsPlaying());
}

}  // namespace
}  // namespace music_test
