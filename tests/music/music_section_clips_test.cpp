// Music cut into one clip per section: the clips and child sources made on creation,
// scheduled section changes for every sync type and the clock taking the new source over.
#include <gtest/gtest.h>

#include <vector>

#include "music_fixture.h"
#include "platform/audio/audio_clock.h"

namespace music_test {
namespace {

// "A" loops over bars 0-1, "B" loops over bar 2, "C" plays bars 3-4 once.
MusicSpec ThreeSectionSpec() {
    MusicSpec spec;
    spec.clipSamples = 5 * kBar;
    spec.sectionClips = true;
    spec.sections = {MakeSection("A", 0), MakeSection("B", 2, 120.0, ClipType::Loop),
                     MakeSection("C", 3, 120.0, ClipType::End)};
    return spec;
}

class MusicSectionClipsTest : public MusicSceneTest {
  protected:
    engine::AudioSource* SectionSource(int index) {
        return music_->SectionSources()[static_cast<size_t>(index)].Get();
    }

    // Plays section A and stands at `sample` of its clip.
    void PlayAAt(int sample) {
        music_ = MakeMusic(ThreeSectionSpec());
        Music::Play("MusicMng", "A");
        Step();
        StepTo(sample);
    }

    // Steps until the output has mixed `frame`, then one frame more.
    void StepPastOutputFrame(int64_t frame) {
        while (engine::Audio::MixedSamples() <= frame) {
            Step();
        }
        Step();
    }

    Music* music_ = nullptr;
};

TEST_F(MusicSectionClipsTest, CreationCutsOneClipPerSection) {
    music_ = MakeMusic(ThreeSectionSpec());
    engine::Object* owner = music_->Owner();
    struct Expected {
        const char* child;
        const char* clip;
        int begin, length;
        bool loop;
    };
    const Expected expected[] = {
        {"section_A", "A_clip", 0, 2 * kBar, true},
        {"section_B", "B_clip", 2 * kBar, kBar, true},
        {"section_C", "C_clip", 3 * kBar, 2 * kBar, false},
    };
    ASSERT_EQ(music_->SectionSources().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.child);
        engine::Object* child = owner->Find(e.child);
        ASSERT_NE(child, nullptr);
        engine::AudioSource* source = child->GetComponent<engine::AudioSource>();
        EXPECT_EQ(source, SectionSource(i));
        ASSERT_NE(source->Clip(), nullptr);
        EXPECT_EQ(source->Clip()->name(), e.clip);
        EXPECT_EQ(source->Clip()->samples(), e.length);
        EXPECT_EQ(source->Clip()->frequency(), kRate);
        EXPECT_EQ(source->Loop(), e.loop);
        EXPECT_FALSE(source->IsPlaying());
        EXPECT_FALSE(source->PlayOnAwake());
        // The clip holds the track's samples from the section's start.
        std::vector<float> firstAndLast(1);
        source->Clip()->GetData(firstAndLast, 0);
        EXPECT_FLOAT_EQ(firstAndLast[0], (e.begin + 1) / 1e6f);
        source->Clip()->GetData(firstAndLast, e.length - 1);
        EXPECT_FLOAT_EQ(firstAndLast[0], (e.begin + e.length) / 1e6f);
    }
    engine::AudioSource* own = owner->GetComponent<engine::AudioSource>();
    EXPECT_FALSE(own->Enabled());
    EXPECT_FALSE(own->IsPlaying());
    EXPECT_EQ(Music::CurrentSource(), SectionSource(0));
    // Validation turned the unset loop type into a loop.
    EXPECT_EQ(music_->Sections()[0].LoopType, ClipType::Loop);
    EXPECT_EQ(music_->NumLoopBar(), 2);
    EXPECT_EQ(music_->SamplesInLoop(), 2 * kBar);
}

TEST_F(MusicSectionClipsTest, CopyPastTheTrackEndIsSilence) {
    // With an entry point the first section is read from its own start, so its clip
    // reaches past the end of the track; that part must be silent.
    MusicSpec spec;
    spec.clipSamples = kBar;
    spec.sectionClips = true;
    spec.entryPointSample = 1000;
    music_ = MakeMusic(spec);
    engine::AudioClipPtr clip = SectionSource(0)->Clip();
    ASSERT_EQ(clip->samples(), kBar);
    std::vector<float> data(static_cast<size_t>(kBar));
    clip->GetData(data, 0);
    EXPECT_FLOAT_EQ(data[0], 1001 / 1e6f);
    EXPECT_FLOAT_EQ(data[kBar - 1001], kBar / 1e6f);
    for (int i = kBar - 1000; i < kBar; ++i) {
        ASSERT_EQ(data[static_cast<size_t>(i)], 0.0f) << i;
    }
}

TEST_F(MusicSectionClipsTest, NothingPlaysBeforePlay) {
    music_ = MakeMusic(ThreeSectionSpec());
    Step(5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(SectionSource(i)->IsPlaying());
    }
    EXPECT_FALSE(Music::IsPlaying());
}

TEST_F(MusicSectionClipsTest, SetNextSectionForEverySyncType) {
    // Section A at (0, 1, 2); A's loop is 2 bars, so bar boundaries past it fold back.
    const int here = kBeat + 2 * kUnit + 100;
    struct Case {
        SyncType sync;
        Timing transition;
        int wait;
    };
    const Case cases[] = {
        {SyncType::NextBeat, {0, 2, 0}, kBeat},      {SyncType::Next2Beat, {0, 3, 0}, 2 * kBeat},
        {SyncType::NextBar, {1, 0, 0}, kBar},        {SyncType::Next2Bar, {0, 0, 0}, 2 * kBar},
        {SyncType::Next4Bar, {2, 0, 0}, 4 * kBar},   {SyncType::Next8Bar, {6, 0, 0}, 8 * kBar},
        {SyncType::SectionEnd, {0, 0, 0}, 2 * kBar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToString(c.sync));
        RestartHost();
        PlayAAt(here);
        ASSERT_EQ(Music::Just(), Timing(0, 1, 2));

        Music::SetNextSection("B", c.sync);
        EXPECT_TRUE(Music::IsTransitioning());
        EXPECT_EQ(music_->TransitionTiming(), c.transition);
        // The change lands on the next multiple of the wait, counted from the clip start.
        const int64_t boundary = engine::Audio::MixedSamples() + (c.wait - here % c.wait);
        StepPastOutputFrame(boundary);

        EXPECT_FALSE(Music::IsTransitioning());
        EXPECT_EQ(Music::CurrentSectionIndex(), 1);
        EXPECT_EQ(Music::CurrentSource(), SectionSource(1));
        EXPECT_FALSE(SectionSource(0)->IsPlaying());
        EXPECT_EQ(SectionSource(1)->TimeSamples(), engine::Audio::MixedSamples() - boundary);
        EXPECT_EQ(Music::Just().Bar, 2);
    }
}

TEST_F(MusicSectionClipsTest, SetNextSectionIsIgnoredWhenItCannotApply) {
    PlayAAt(1000);
    Music::SetNextSection(0);  // the current section
    Music::SetNextSection(3);
    Music::SetNextSection(-1);
    Music::SetNextSection("Nowhere");
    EXPECT_FALSE(Music::IsTransitioning());

    Music::SetNextSection(1, SyncType::NextBar);
    ASSERT_TRUE(Music::IsTransitioning());
    Music::SetNextSection(2, SyncType::NextBeat);  // one change at a time
    EXPECT_EQ(music_->TransitionTiming(), Timing(1, 0, 0));
    StepPastOutputFrame(engine::Audio::MixedSamples() + kBar);
    EXPECT_EQ(Music::CurrentSectionIndex(), 1);
    EXPECT_FALSE(SectionSource(2)->IsPlaying());
}

TEST_F(MusicSectionClipsTest, SetNextSectionNeedsSectionClips) {
    MakeMusic(TwoTempoSpec());
    Music::Play("MusicMng", "A");
    Step();
    Music::SetNextSection(1, SyncType::NextBeat);
    EXPECT_FALSE(Music::IsTransitioning());
}

TEST_F(MusicSectionClipsTest, ClockNeverShowsTheTransitionOnTheEndingClip) {
    PlayAAt(1000);
    Music::SetNextSection(1, SyncType::NextBar);
    // The ending clip is read at the transition position itself (as a late device
    // callback could show it): the clock holds one unit before it.
    StepTo(kBar + 100);
    EXPECT_EQ(Music::CurrentSource(), SectionSource(0));
    EXPECT_EQ(Music::Just(), Timing(0, 3, 3));
}

TEST_F(MusicSectionClipsTest, StopCancelsAPendingChange) {
    PlayAAt(1000);
    Music::SetNextSection(1, SyncType::NextBeat);
    Music::Stop();
    EXPECT_FALSE(Music::IsTransitioning());
    Step(120);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(SectionSource(i)->IsPlaying()) << i;
    }
}

TEST_F(MusicSectionClipsTest, LoopingSectionWrapsWithinItsBars) {
    music_ = MakeMusic(ThreeSectionSpec());
    Music::Play("MusicMng", "B");
    EXPECT_EQ(Music::CurrentSource(), SectionSource(1));
    EXPECT_EQ(Music::CurrentSectionIndex(), 1);
    Step();
    EXPECT_EQ(Music::Just(), Timing(2, 0, 0));
    StepTo(kBar - 1000);
    EXPECT_EQ(Music::Just(), Timing(2, 3, 3));
    // The nearest unit at the loop's end is the section's own first bar.
    EXPECT_EQ(Music::Near(), Timing(2, 0, 0));
    Step(2);  // wrapped
    EXPECT_EQ(Music::Just(), Timing(2, 0, 0));
    EXPECT_EQ(Music::NumRepeat(), 1);
}

TEST_F(MusicSectionClipsTest, ThroughSectionFlowsIntoTheNext) {
    MusicSpec spec = ThreeSectionSpec();
    spec.sections[0].LoopType = ClipType::Through;
    music_ = MakeMusic(spec);
    Step(3);
    EXPECT_FALSE(Music::IsTransitioning());  // nothing is booked before playback

    const int64_t start = engine::Audio::MixedSamples();
    Music::Play("MusicMng", "A");
    EXPECT_TRUE(Music::IsTransitioning());
    EXPECT_EQ(music_->TransitionTiming(), Timing(2, 0, 0));
    StepPastOutputFrame(start + 2 * kBar);
    EXPECT_EQ(Music::CurrentSectionIndex(), 1);
    EXPECT_EQ(SectionSource(1)->TimeSamples(), engine::Audio::MixedSamples() - start - 2 * kBar);
    EXPECT_EQ(Music::Just(), Timing(2, 0, 0));
}

TEST_F(MusicSectionClipsTest, PlayAtASectionAndVolumeOfAllSections) {
    music_ = MakeMusic(ThreeSectionSpec());
    engine::LogCapture log;
    Music::Play("MusicMng", "Coda");
    EXPECT_TRUE(log.Contains("Can't find section name: Coda"));
    EXPECT_EQ(Music::CurrentSource(), SectionSource(0));
    EXPECT_TRUE(SectionSource(0)->IsPlaying());

    Music::Play("MusicMng", "C");
    EXPECT_FALSE(SectionSource(0)->IsPlaying());
    EXPECT_TRUE(SectionSource(2)->IsPlaying());
    Step();
    EXPECT_EQ(Music::Just(), Timing(3, 0, 0));

    Music::SetVolume(0.5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(SectionSource(i)->Volume(), 0.5f) << i;
    }
}

}  // namespace
}  // namespace music_test
