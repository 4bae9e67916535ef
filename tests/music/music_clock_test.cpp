// The per-frame clock of a music object that follows its own sound source: just and near
// positions, change flags, sections, loops, and the set-up and validation that feed it.
#include <gtest/gtest.h>

#include "music_fixture.h"
#include "platform/engine/label.h"

namespace music_test {
namespace {

// Plays music objects a frame at a time and checks what the clock reports at chosen samples. Each
// test builds its objects first, and the static queries then answer for the one current music,
// while the calls ending in Of read a single object. Change flags compare a frame with the one
// before it, so most tests run one plain Step after Play to settle the first unit before StepTo
// jumps to the sample of interest. The numbers rest on 44100 samples a second and 120 BPM: a bar
// is 88200 samples, a beat 22050 and a unit 5512, half a sample short of a quarter beat.
class MusicClockTest : public MusicSceneTest {};

// Going from no position, (0,0,-1), to (0,0,0) counts as a change of unit, beat and bar, so code
// that waits for a change also hears the very start of the track.
TEST_F(MusicClockTest, FirstUpdateReportsTheFirstUnit) {
    MakeMusic({});
    Music::Play("MusicMng", "Main");
    Step();
    ASSERT_TRUE(Music::IsPlaying());
    // The sound has already moved one frame, 735 samples, when the clock first reads it. That is
    // under half a unit, so near is still the first unit.
    EXPECT_EQ(Music::TimeSamples(), kFrameSamples);
    EXPECT_EQ(Music::Just(), Timing(0, 0, 0));
    EXPECT_EQ(Music::Near(), Timing(0, 0, 0));
    EXPECT_TRUE(Music::IsJustChanged());
    EXPECT_TRUE(Music::IsNearChanged());
    EXPECT_TRUE(Music::IsJustChangedBar());
    EXPECT_TRUE(Music::IsJustChangedBeat());
    EXPECT_TRUE(Music::IsFormerHalf());

    // The next frame stays in the same unit.
    Step();
    EXPECT_FALSE(Music::IsJustChanged());
    EXPECT_FALSE(Music::IsNearChanged());
}

TEST_F(MusicClockTest, JustAndNearAtSamples) {
    struct Case {
        int sample;
        Timing just, near;
        // Samples from the just position to the sample being read. It is -1 where rounding has
        // carried just to a beat that starts one sample later.
        int remainder;
    };
    // At 22049 the beat is still 0 and 22049 / 5512 gives unit 4, which carries to (0,1,0). That
    // beat starts at 22050, hence the remainder of -1. In the last row 3000 is past half a unit,
    // so near goes from (1,3,3) to (1,3,4) and carries through beat and bar to (2,0,0).
    const Case cases[] = {
        {93000, {1, 0, 0}, {1, 0, 1}, 4800},  // past half a unit: near is the next one
        {22049, {0, 1, 0}, {0, 1, 0}, -1},    // 4 units are 2 samples short of a beat
        {2755, {0, 0, 0}, {0, 0, 0}, 2755},
        {2756, {0, 0, 0}, {0, 0, 1}, 2756},  // exactly half a unit counts as the later half
        {88199, {1, 0, 0}, {1, 0, 0}, -1},
        {kBar + 3 * kBeat + 3 * kUnit + 3000, {1, 3, 3}, {2, 0, 0}, 3000},
    };
    MakeMusic({});
    Music::Play("MusicMng", "Main");
    Step();
    // The samples also jump backwards, from 93000 to 22049. Within one section the position comes
    // from the sample alone, so the order of the rows does not matter here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        StepTo(c.sample);
        EXPECT_EQ(Music::Just(), c.just);
        EXPECT_EQ(Music::Near(), c.near);
        EXPECT_DOUBLE_EQ(Music::TimeSecFromJust(), c.remainder / 44100.0);
        EXPECT_EQ(Music::IsFormerHalf(), c.remainder < kUnit / 2);
    }
}

// The units passed over in a long frame, (0,0,1) to (0,1,0), get no report of their own. Code that
// counts changes would miss them and has to look at the position instead.
TEST_F(MusicClockTest, FrameSpanningSeveralUnitsReportsOneChangeToTheNewest) {
    MakeMusic({});
    Music::Play("MusicMng", "Main");
    Step();
    ASSERT_EQ(Music::Just(), Timing(0, 0, 0));
    StepTo(kBeat + kUnit + 100);  // five units on in one frame
    EXPECT_TRUE(Music::IsJustChanged());
    EXPECT_EQ(Music::Just(), Timing(0, 1, 1));
    Step();
    EXPECT_FALSE(Music::IsJustChanged());
}

// While the source is silent the clock does not refresh its flags: a change seen in the last
// playing frame stays true for as long as the pause lasts. Callers that act on a flag must also
// ask IsPlaying.
TEST_F(MusicClockTest, PausedOrStoppedSourceKeepsTheLastFlags) {
    MakeMusic({});
    Music::Play("MusicMng", "Main");
    Step();
    ASSERT_TRUE(Music::IsJustChanged());

    Music::Pause();
    Step(3);
    EXPECT_FALSE(Music::IsPlaying());
    EXPECT_TRUE(Music::IsJustChanged());
    EXPECT_TRUE(Music::IsNearChanged());
    EXPECT_EQ(Music::Just(), Timing(0, 0, 0));

    Music::Resume();
    Step();
    EXPECT_TRUE(Music::IsPlaying());
    // Three paused frames added nothing: the sample is 2 x 735 = 1470. It lies in the unit already
    // reported, so the first refreshed frame clears the flag.
    EXPECT_EQ(Music::TimeSamples(), 2 * kFrameSamples);
    EXPECT_FALSE(Music::IsJustChanged());

    StepTo(kBeat + 10);
    ASSERT_TRUE(Music::IsJustChangedBeat());
    Music::Stop();
    Step(2);
    EXPECT_TRUE(Music::IsJustChangedBeat());
    // Stopping does not rewind the reported position either; it stays at the last beat reached.
    EXPECT_EQ(Music::Just(), Timing(0, 1, 0));
}

TEST_F(MusicClockTest, BeatAndBarChangeQueries) {
    struct Case {
        int sample;
        bool justBeat, justBar, nearBeat, nearBar;
    };
    // Just and near change on their own. At 2 x 88200 - 5512 + 3000 just is (1,3,3), neither a
    // beat nor a bar, but it is more than half a unit old, so near is already the new bar.
    const Case cases[] = {
        {kBeat + 10, true, false, true, false},               // (0,1,0)
        {kBeat + kUnit + 10, false, false, false, false},     // (0,1,1)
        {kBar - 1, true, true, true, true},                   // Fix carries (0,3,4) to (1,0,0)
        {kBar + 3000, false, false, false, false},            // near moves to (1,0,1)
        {2 * kBar - kUnit + 3000, false, false, true, true},  // near is (2,0,0)
    };
    MakeMusic({});
    Music::Play("MusicMng", "Main");
    Step();
    // These rows must stay in rising order, since each one's flags are measured against the
    // position the row before it left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        StepTo(c.sample);
        EXPECT_EQ(Music::IsJustChangedBeat(), c.justBeat);
        EXPECT_EQ(Music::IsJustChangedBar(), c.justBar);
        EXPECT_EQ(Music::IsNearChangedBeat(), c.nearBeat);
        EXPECT_EQ(Music::IsNearChangedBar(), c.nearBar);
    }
    // Still in the frame of the last row: just is (1,3,3) and near (2,0,0), both newly changed.
    // The queries need the change and the match together.
    EXPECT_TRUE(Music::IsNearChangedAt(2, 0, 0));
    EXPECT_TRUE(Music::IsJustChangedAt(Timing(1, 3, 3)));
    EXPECT_FALSE(Music::IsJustChangedAt(1, 0, 0));
    EXPECT_TRUE(Music::IsNearChangedWhen([](const Timing& t) { return t.Bar == 2; }));
    EXPECT_FALSE(Music::IsJustChangedWhen([](const Timing& t) { return t.Beat == 0; }));
}

TEST_F(MusicClockTest, SectionChangesAtItsStartSample) {
    MakeMusic(TwoTempoSpec());
    Music::Play("MusicMng", "A");
    Step();
    ASSERT_EQ(Music::GetSection("B")->StartTimeSamples, 2 * kBar);

    // One sample before B the grid of A would already say bar 2; the clock holds it in A.
    StepTo(2 * kBar - 1);
    EXPECT_EQ(Music::CurrentSectionIndex(), 0);
    // The last sample of A would carry to (2,0,0) as 88199 carries to (1,0,0). Held back, bar 2 is
    // first reported together with the change to B.
    EXPECT_EQ(Music::Just(), Timing(1, 3, 3));

    StepTo(2 * kBar);
    EXPECT_EQ(Music::CurrentSectionIndex(), 1);
    EXPECT_EQ(Music::CurrentSection()->Name, "B");
    EXPECT_EQ(Music::Just(), Timing(2, 0, 0));
    EXPECT_TRUE(Music::IsJustChangedSection("B"));
    EXPECT_TRUE(Music::IsJustChangedSection());
    EXPECT_DOUBLE_EQ(Music::MusicTimeUnit(), 11025 / 44100.0);

    // B runs at 60 BPM, so its unit is 11025 samples and its beat 44100. Five units past its start
    // is one beat and one unit, with 7 samples over.
    StepTo(2 * kBar + 11025 * 5 + 7);
    EXPECT_EQ(Music::Just(), Timing(2, 1, 1));
    EXPECT_DOUBLE_EQ(Music::TimeSecFromJust(), 7 / 44100.0);
}

// A jump over a whole section takes one frame for each section on the way. Until the index catches
// up, the position is clamped to the last unit of the section it has reached.
TEST_F(MusicClockTest, SectionIndexMovesOneStepPerFrame) {
    MusicSpec spec;
    spec.sections = {MakeSection("A", 0), MakeSection("B", 1), MakeSection("C", 2)};
    MakeMusic(spec);
    Music::Play("MusicMng", "A");
    Step();
    StepTo(2 * kBar + 1000);  // straight into C
    EXPECT_EQ(Music::CurrentSectionIndex(), 1);
    EXPECT_EQ(Music::Just(), Timing(1, 3, 3));  // held inside B
    Step();
    EXPECT_EQ(Music::CurrentSectionIndex(), 2);
    EXPECT_EQ(Music::Just(), Timing(2, 0, 0));
}

TEST_F(MusicClockTest, LoopingTrackWrapsToSectionZeroWithOneRepeat) {
    MusicSpec spec;
    spec.clipSamples = 2 * kBar;
    spec.loop = true;
    spec.sections = {MakeSection("A", 0), MakeSection("B", 1)};
    Music* music = MakeMusic(spec);
    EXPECT_EQ(music->SamplesInLoop(), 2 * kBar);
    EXPECT_EQ(music->NumLoopBar(), 2);

    Music::Play("MusicMng", "A");
    Step();
    StepTo(kBar + 100);
    StepTo(2 * kBar - 400);
    EXPECT_EQ(Music::CurrentSectionIndex(), 1);
    EXPECT_EQ(Music::Just(), Timing(1, 3, 3));
    // Within half a unit of the loop's end the nearest unit is the start of the track.
    EXPECT_EQ(Music::Near(), Timing(0, 0, 0));
    // Near runs ahead of the loop: 400 samples before the end it reports the start of the track,
    // while the repeat count is still 0.
    EXPECT_TRUE(Music::IsNearChanged());
    EXPECT_EQ(Music::NumRepeat(), 0);

    Step();  // wraps to sample 335
    EXPECT_EQ(Music::TimeSamples(), 335);
    EXPECT_EQ(Music::CurrentSectionIndex(), 0);
    EXPECT_EQ(Music::Just(), Timing(0, 0, 0));
    EXPECT_TRUE(Music::IsJustChanged());
    // Near had already moved to (0,0,0) before the wrap, so only just changes here. Code that
    // follows near hears the loop's start once, not twice.
    EXPECT_FALSE(Music::IsNearChanged());
    EXPECT_EQ(Music::NumRepeat(), 1);
}

TEST_F(MusicClockTest, LoopBarsRoundFromTheLastSection) {
    // 2.5 bars of loop after the last section's start round to even: 2, then 3.5 to 4.
    struct Case {
        int clipSamples;
        int numLoopBar;
    };
    // The bars are the last section's start bar, 1, plus the rounded rest. The first row tells the
    // roundings apart: 2.5 gives 2, where rounding halves up would give 3.
    const Case cases[] = {{kBar + 2 * kBar + kBar / 2, 1 + 2}, {kBar + 3 * kBar + kBar / 2, 1 + 4}};
    for (const Case& c : cases) {
        MusicSpec spec;
        spec.name = "Loop" + std::to_string(c.clipSamples);
        spec.clipSamples = c.clipSamples;
        spec.loop = true;
        spec.sections = {MakeSection("A", 0), MakeSection("B", 1)};
        EXPECT_EQ(MakeMusic(spec)->NumLoopBar(), c.numLoopBar) << c.clipSamples;
    }
    // A track that does not loop has no loop length, shown as -1.
    EXPECT_EQ(MakeMusic({.name = "Once"})->NumLoopBar(), -1);
}

TEST_F(MusicClockTest, PositionBeforeTheFirstSectionGivesNoPosition) {
    MusicSpec spec;
    spec.entryPointSample = 10000;
    MakeMusic(spec);
    Music::Play("MusicMng");  // from the track's first sample, not the section's
    Step();
    EXPECT_EQ(Music::CurrentSection()->StartTimeSamples, 10000);
    EXPECT_FALSE(Music::IsJustChanged());
    // Sample 735 lies before the section's start at 10000. The section is current, yet the
    // position keeps its empty value, unit -1.
    EXPECT_EQ(Music::Just(), Timing(0, 0, -1));

    StepTo(10000 + 100);
    EXPECT_TRUE(Music::IsJustChanged());
    EXPECT_EQ(Music::Just(), Timing(0, 0, 0));

    StepTo(5000);
    EXPECT_FALSE(Music::IsJustChanged());
    EXPECT_FALSE(Music::IsNearChanged());
    // Going back before the section clears the flags but not the position, which keeps the last
    // one found.
    EXPECT_EQ(Music::Just(), Timing(0, 0, 0));
}

TEST_F(MusicClockTest, SectionWithoutTempoStandsAtItsFirstUnit) {
    MusicSpec spec;
    spec.sections = {MakeSection("A", 0), MakeSection("Still", 2, 0.0)};
    MakeMusic(spec);
    Music::Play("MusicMng", "Still");
    Step();
    EXPECT_EQ(Music::Just(), Timing(2, 0, 0));
    EXPECT_EQ(Music::Near(), Timing(2, 0, 0));
    EXPECT_EQ(Music::MusicTimeUnit(), 0.0);
    // Musical time counts in units: 2 bars of 16 units give 32, with no fraction because a section
    // without tempo has no unit length to divide by.
    EXPECT_EQ(Music::MusicalTime(), 32.0f);
    EXPECT_EQ(Music::LagUnit(), 0.0);
    EXPECT_EQ(Music::TimeSecFromJust(), 0.0);
    Step(10);
    EXPECT_EQ(Music::Just(), Timing(2, 0, 0));
    EXPECT_FALSE(Music::IsJustChanged());

    // It has no length either, so a section after it starts at the same sample.
    MusicSpec three;
    three.name = "Three";
    three.sections = {MakeSection("A", 0), MakeSection("Still", 2, 0.0), MakeSection("C", 3)};
    EXPECT_EQ(MakeMusic(three)->Sections()[2].StartTimeSamples, 2 * kBar);
}

// Unlike a jump forward over several sections, this step back from B lands in A within the same
// frame, and A's unit length is back in use at once.
TEST_F(MusicClockTest, MovingBackBeforeTheSectionFollowsTheSample) {
    MusicSpec spec = TwoTempoSpec();
    spec.sections.push_back(MakeSection("C", 3));
    MakeMusic(spec);
    Music::Play("MusicMng", "B");
    Step();
    ASSERT_EQ(Music::CurrentSectionIndex(), 1);
    StepTo(kBar + 100);
    EXPECT_EQ(Music::CurrentSectionIndex(), 0);
    EXPECT_EQ(Music::Just(), Timing(1, 0, 0));
    EXPECT_DOUBLE_EQ(Music::MusicTimeUnit(), kUnit / 44100.0);
}

TEST_F(MusicClockTest, ValidationDerivesStartSamplesAndBars) {
    MusicSpec spec;
    spec.entryPointSample = 1000;
    spec.sections = {MakeSection("A", 0), MakeSection("B", 2, 60.0), MakeSection("C", 1)};
    Music* music = MakeMusic(spec);
    const auto& sections = music->Sections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].StartTimeSamples, 1000);
    EXPECT_EQ(sections[1].StartTimeSamples, 1000 + 2 * kBar);
    EXPECT_EQ(sections[2].StartBar, 3);  // lower than B's: moved after it
    // B starts at bar 2, so C's bar 1 becomes 3. C then starts one bar of B later, and at 60 BPM
    // that bar is 4 x 44100 samples.
    EXPECT_EQ(sections[2].StartTimeSamples, 1000 + 2 * kBar + 4 * 44100);

    // Editing the table validates again.
    music->EditSections([](std::vector<Music::Section>& table) { table[1].Tempo = 120.0; });
    // At 120 BPM B's bar is 88200 samples, so C moves to three such bars after the entry point.
    EXPECT_EQ(music->Sections()[2].StartTimeSamples, 1000 + 3 * kBar);

    // An empty table is never kept: one default section takes its place, and it still starts at
    // the entry point.
    music->SetSections({});
    ASSERT_EQ(music->Sections().size(), 1u);
    const Music::Section& only = music->Sections()[0];
    EXPECT_EQ(only.Name, "");
    EXPECT_EQ(only.StartBar, 0);
    EXPECT_EQ(only.UnitPerBeat, 4);
    EXPECT_EQ(only.UnitPerBar, 16);
    EXPECT_DOUBLE_EQ(only.Tempo, 120.0);
    EXPECT_EQ(only.StartTimeSamples, 1000);
}

// C starts at bar 3 in the table but at sample 4 x 88200, because B's one bar is twice as long.
// Measured by a 120 BPM grid from the start, the same sample is bar 4.
TEST_F(MusicClockTest, ShorteningTheTableUnderThePlayingSectionKeepsTheClockInside) {
    struct Case {
        const char* name;
        std::vector<Music::Section> table;
        Timing just;  // read one frame after the edit, at C's start sample 4 x 88200 + 1470
    };
    const Case cases[] = {
        // Only A is left; its grid (120 BPM) measures the rest of the track.
        {"OneLeft", {MakeSection("A", 0)}, Timing(4, 0, 0)},
        // The default section replaces an emptied table.
        {"Emptied", {}, Timing(4, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicSpec spec = TwoTempoSpec();
        spec.name = c.name;
        spec.sections.push_back(MakeSection("C", 3));
        Music* music = MakeMusic(spec);
        Music::Play(c.name, "C");
        Step();
        ASSERT_EQ(Music::CurrentSectionIndex(), 2);

        music->SetSections(c.table);
        // Index 2 no longer exists in the new table. It is corrected by the edit itself, before a
        // frame runs, so a query made in between does not read past the end.
        EXPECT_EQ(Music::CurrentSectionIndex(), 0);
        EXPECT_EQ(Music::CurrentSection(), &music->Sections()[0]);
        EXPECT_DOUBLE_EQ(Music::MusicTimeUnit(), kUnit / 44100.0);
        Step();
        EXPECT_EQ(Music::Just(), c.just);
        Music::Stop();
    }
}

// Nothing here activates the objects or runs a frame, so the values come from the set-up calls
// alone. Without a clip the rate is 44100, and play on awake is switched off when the sections are
// to become clips.
TEST_F(MusicClockTest, ValidationForSectionClipsAndWithoutClip) {
    engine::Object* object = engine::Object::Create("NoClip");
    object->SetActive(false);
    engine::AudioSource* source = object->AddComponent<engine::AudioSource>();
    source->SetPlayOnAwake(true);
    Music* music = object->AddComponent<Music>();
    music->CreateSectionClips = true;
    music->SetSections({MakeSection("A", 0), MakeSection("B", 1, 120.0, ClipType::End)});
    EXPECT_EQ(music->SamplingRate(), 44100);
    EXPECT_FALSE(source->PlayOnAwake());
    EXPECT_EQ(music->Sections()[0].LoopType, ClipType::Loop);
    EXPECT_EQ(music->Sections()[1].LoopType, ClipType::End);

    // A music component on an object without a source validates too.
    engine::Object* bare = engine::Object::Create("Bare");
    bare->SetActive(false);
    Music* lonely = bare->AddComponent<Music>();
    lonely->SetSections({MakeSection("A", 0), MakeSection("B", 1)});
    EXPECT_EQ(lonely->Sections()[1].StartTimeSamples, kBar);
}

// The first music becomes current because there is none yet. A later one takes over only if it
// plays on awake, and that one then sounds without a call to Play.
TEST_F(MusicClockTest, CreationSetsTheCurrentMusic) {
    MakeMusic({.name = "First"});
    EXPECT_EQ(Music::CurrentMusicName(), "First");
    MakeMusic({.name = "Second"});
    EXPECT_EQ(Music::CurrentMusicName(), "First");
    MakeMusic({.name = "Autoplay", .playOnAwake = true});
    EXPECT_EQ(Music::CurrentMusicName(), "Autoplay");
    EXPECT_EQ(Music::LiveMusicCount(), 3);
    Step();
    EXPECT_TRUE(Music::IsPlaying());
    EXPECT_EQ(Music::Just(), Timing(0, 0, 0));
}

TEST_F(MusicClockTest, EveryMusicUpdatesItsOwnClock) {
    Music* first = MakeMusic({.name = "First"});
    Music* second = MakeMusic({.name = "Second"});
    // The source is started directly, not through Music::Play, so First stays current while
    // Second's clock runs.
    second->GetComponent<engine::AudioSource>()->Play();
    Step();
    EXPECT_EQ(second->JustOf(), Timing(0, 0, 0));
    EXPECT_TRUE(second->IsJustChangedOf());
    EXPECT_EQ(first->JustOf(), Timing(0, 0, -1));
    EXPECT_FALSE(Music::IsJustChanged());  // First is current and silent
}

// With no current music every static query has an empty answer, and Stop and Seek do nothing. Play
// by name logs the failure and leaves the current music empty.
TEST_F(MusicClockTest, DestroyedMusicIsNeverReached) {
    engine::LogCapture log;
    Music* music = MakeMusic({});
    Music::Play("MusicMng", "Main");
    Step();
    ASSERT_EQ(Music::Current(), music);
    engine::Destroy(music->Owner());
    Step();
    EXPECT_EQ(Music::Current(), nullptr);
    EXPECT_EQ(Music::LiveMusicCount(), 0);
    EXPECT_FALSE(Music::IsPlaying());
    EXPECT_EQ(Music::Just(), Timing(0, 0, -1));
    EXPECT_EQ(Music::CurrentSource(), nullptr);
    EXPECT_EQ(Music::CurrentSection(), nullptr);
    EXPECT_EQ(Music::CurrentMusicName(), "");
    EXPECT_EQ(Music::MusicalTime(), 0.0f);
    Music::Stop();
    Music::Seek(Timing(1, 0, 0));
    Music::Play("MusicMng");
    EXPECT_TRUE(log.Contains("Can't find music name: MusicMng"));
    EXPECT_EQ(Music::Current(), nullptr);
}

TEST_F(MusicClockTest, ReadOutShowsTheClock) {
    Music* music = MakeMusic(TwoTempoSpec());
    engine::Object* labelObject = engine::Object::Create("ReadOut");
    engine::Label* label = labelObject->AddComponent<engine::Label>();
    music->DebugText = label;
    Music::Play("MusicMng", "A");
    Step();
    // Sample 93000 is bar 1, or 16 units, plus 4800 / 5512 of a unit, about 0.871, which gives the
    // 16.871 in the text.
    StepTo(93000);
    EXPECT_EQ(label->text,
              "Just = 1 0 0, MusicalTime = 16.871\nsection[0] = \"A\" StartBar:0, Tempo:120");
}

}  // namespace
}  // namespace music_test
