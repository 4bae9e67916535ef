// The music clock: a component of a music object that follows the object's sound source
// and turns its playback position, counted in samples, into bar, beat and unit. Once per
// frame it publishes the "just" position (the unit the playback lies in), the "near"
// position (the unit nearest to it) and whether either changed in this frame.
//
// The class-wide operations and queries (Play, Stop, Just, IsJustChangedBeat, ...) always
// act on the one current music, so the rest of the game never holds a music object.
//
// Authoring a music object in code: add the AudioSource first, then the Music, and
// configure both while the object is inactive; creation set-up runs in Awake, when the
// object becomes active, and reads the section table and the source's clip then:
//
//     Object* obj = Object::Create("MusicMng");
//     obj->SetActive(false);
//     AudioSource* source = obj->AddComponent<AudioSource>();
//     source->SetClip(track);
//     Music* music = obj->AddComponent<Music>();
//     music->SetSections({...});  // validated here, as an editor would on every edit
//     obj->SetActive(true);
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "music/clip_type.h"
#include "music/music_grid.h"
#include "music/music_section.h"
#include "music/timing.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace engine {
class Label;
}

class Music : public engine::Component {
  public:
    using Section = MusicSection;

    // One equal-tempered semitone as a pitch factor (2 to the power 1/12).
    static constexpr float PITCH_UNIT = 1.0594631f;

    Music() = default;
    Music(const Music& other) = default;

    // ---------------------------------------------------------------- configuration

    // Sample of the track at which the first section starts.
    int32_t EntryPointSample = 0;
    // Optional label that shows a live read-out of the clock.
    engine::Handle<engine::Label> DebugText;
    // Cut the track into one clip per section on creation and move between sections by
    // scheduled playback.
    bool CreateSectionClips = false;

    // The section table, in order of start bar. Setting or editing it runs the section
    // validation, which derives every section's start sample from the entry point and the
    // tempos before the clock ever sees the table.
    const std::vector<Section>& Sections() const { return sections_; }
    void SetSections(std::vector<Section> sections);
    template <typename Edit>
    void EditSections(Edit&& edit) {
        edit(sections_);
        ValidateSections();
    }
    // Keeps the table consistent: start samples follow from the entry point and the
    // tempos, a start bar lower than its predecessor's is moved after it, an empty table
    // gets one default section. Runs after every edit; call it again after changing
    // EntryPointSample or CreateSectionClips.
    void ValidateSections();

    // This music's section at the index, or null with a warning when out of range.
    Section* SectionAt(int index);
    int SectionCountOf() const { return static_cast<int>(sections_.size()); }

    // ---------------------------------------------------------------- lifecycle

    void Awake() override;      // creation set-up
    void Update() override;     // the per-frame clock update
    void OnDestroy() override;  // leaves the list of live music

    // Resets the clock: no change flags, just and near before the first unit.
    void Initialize();
    // Recomputes the grid lengths for the current section.
    void OnSectionChanged();
    // With section clips: takes over the section source that has started playing.
    bool CheckClipChange();
    void UpdateTiming();
    void CallEvents();

    // ---------------------------------------------------------------- this music's clock

    const Timing& JustOf() const { return just_; }
    const Timing& NearOf() const { return near_; }
    bool IsJustChangedOf() const { return isJustChanged_; }
    bool IsNearChangedOf() const { return isNearChanged_; }
    int32_t SectionIndexOf() const { return sectionIndex_; }
    int32_t SamplesPerUnit() const { return samplesPerUnit_; }
    int32_t SamplesPerBeat() const { return samplesPerBeat_; }
    int32_t SamplesPerBar() const { return samplesPerBar_; }
    int32_t SamplesInLoop() const { return samplesInLoop_; }
    int32_t NumLoopBar() const { return numLoopBar_; }
    int32_t SamplingRate() const { return samplingRate_; }
    const Timing& TransitionTiming() const { return transitionTiming_; }
    int QueuedSoundCount() const { return static_cast<int>(quantizedCue_.size()); }
    const std::vector<engine::Handle<engine::AudioSource>>& SectionSources() const {
        return sectionSources_;
    }

    // ---------------------------------------------------------------- playback control
    // Every operation acts on the current music and does nothing when there is none.

    // Starts the music object of that name, optionally at a section. A name that no live
    // music has starts nothing and keeps the current music.
    static void Play(std::string_view musicName, std::string_view sectionName = "");
    static void Stop();
    static void Pause();
    static void Resume();
    static void Seek(const Timing& timing);
    static void SeekToSection(std::string_view sectionName);
    static void SetVolume(float volume);
    // Schedules a change to another section (section clips only).
    static void SetNextSection(int sectionIndex, SyncType syncType = SyncType::NextBar);
    static void SetNextSection(std::string_view sectionName, SyncType syncType = SyncType::NextBar);
    // Plays a short sound on the grid, transposed by semitones: at once when the
    // playback is early enough in the unit, otherwise at the next unit.
    static void QuantizePlay(engine::AudioSource* source, int32_t transpose, float allowRange);

    // ---------------------------------------------------------------- queries

    static bool IsPlaying();
    static const Timing& Just();
    static const Timing& Near();
    static bool IsJustChanged();
    static bool IsNearChanged();
    static bool IsFormerHalf();
    static double TimeSecFromJust();
    static int32_t NumRepeat();
    static double Lag();
    static double LagAbs();
    static double LagUnit();
    static double MusicTimeUnit();
    static float MusicalTime();
    static float MusicalTimeBar();
    static float MusicalTimeFrom(const Timing& from);
    static float AudioTimeSec();
    static int32_t TimeSamples();
    static float MusicalCos(float cycle = 16.0f, float offset = 0.0f, float min = 0.0f,
                            float max = 1.0f);
    static int32_t UnitPerBar();
    static int32_t UnitPerBeat();
    static engine::AudioSource* CurrentSource();
    static Section* CurrentSection();
    static int32_t CurrentSectionIndex();
    static int32_t SectionCount();
    static std::string CurrentMusicName();
    static Section* GetSection(int index);
    static Section* GetSection(std::string_view name);
    static bool IsTransitioning();

    template <typename Test>
    static bool IsJustChangedWhen(Test&& test) {
        return IsJustChanged() && test(Just());
    }
    static bool IsJustChangedBar();
    static bool IsJustChangedBeat();
    static bool IsJustChangedAt(int32_t bar, int32_t beat = 0, int32_t unit = 0);
    static bool IsJustChangedAt(const Timing& timing);
    // Just changed to the first unit of that section; an empty name means the current one.
    static bool IsJustChangedSection(std::string_view sectionName = "");

    template <typename Test>
    static bool IsNearChangedWhen(Test&& test) {
        return IsNearChanged() && test(Near());
    }
    static bool IsNearChangedBar();
    static bool IsNearChangedBeat();
    static bool IsNearChangedAt(int32_t bar, int32_t beat = 0, int32_t unit = 0);
    static bool IsNearChangedAt(const Timing& timing);

    // The current music, or null (never a destroyed one).
    static Music* Current();
    // Live music components, in creation order.
    static int LiveMusicCount();

  private:
    // Instance forms of the class-wide operations, so that the clock can schedule its own
    // follow-up section even when it is not the current music.
    void StopPlayback();
    void SeekTo(const Timing& timing);
    bool SeekToSectionNamed(std::string_view sectionName);
    void ScheduleSection(int sectionIndex, SyncType syncType);
    void ScheduleThroughSection();
    float MusicalTimeFromOf(const Timing& from) const;
    float MusicalTimeOf() const;
    double FractionOfUnit() const;
    int FindSection(std::string_view name) const;
    int SectionContainingBar(int32_t bar) const;
    void CreateSectionClipSources();
    void UpdateReadOut();
    bool SourcePlaying() const;

    std::vector<Section> sections_;

    Timing just_{0, 0, -1};
    Timing near_{0, 0, -1};
    bool isJustChanged_ = false;
    bool isNearChanged_ = false;
    bool isFormerHalf_ = true;
    double timeSecFromJust_ = 0.0;
    int32_t numRepeat_ = 0;
    double musicTimeUnit_ = 0.0;
    engine::Handle<engine::AudioSource> musicSource_;
    int32_t sectionIndex_ = 0;
    int32_t currentSample_ = 0;
    int32_t samplingRate_ = 0;
    int32_t samplesPerUnit_ = 0;
    int32_t samplesPerBeat_ = 0;
    int32_t samplesPerBar_ = 0;
    int32_t samplesInLoop_ = 0;
    Timing oldNear_{0, 0, -1};
    Timing oldJust_{0, 0, -1};
    int32_t numLoopBar_ = -1;
    std::vector<engine::Handle<engine::AudioSource>> quantizedCue_;
    std::vector<engine::Handle<engine::AudioSource>> sectionSources_;
    bool isTransitioning_ = false;
    Timing transitionTiming_{0, 0, 0};

    static engine::Handle<Music> Current_;
    static std::vector<engine::Handle<Music>> MusicList_;
};
