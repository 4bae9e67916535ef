// The scene's running tweens (tween.h). States are pooled: a steady game that
// keeps the same number of tweens alive allocates nothing per frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/audio_source.h"
#include "platform/engine/drawable.h"
#include "platform/engine/handle.h"
#include "platform/engine/object.h"
#include "platform/engine/tween.h"

namespace engine {

struct TweenState {
    enum class Kind { Move, MoveLocal, Rotate, Scale, Color, Fade, Volume, Value };
    struct ColorTarget {
        Handle<Drawable> drawable;
        Color start;
    };

    TweenId id = 0;
    Kind kind = Kind::Value;
    Handle<Object> target;  // the object moved, or the owner of a value tween
    Handle<AudioSource> source;
    bool includeChildren = false;
    Vec3 fromVec;
    Vec3 toVec;
    Color toColor;
    float fromValue = 0.0f;
    float toValue = 0.0f;
    std::vector<ColorTarget> colorTargets;
    std::function<void(float)> onStep;
    double duration = 0.0;
    double delay = 0.0;
    double elapsed = 0.0;
    EaseType ease = EaseType::Linear;
    LoopType loop = LoopType::None;
    int cycles = 1;  // -1: for ever
    Handle<Object> completeTarget;
    std::string completeOperation;
    std::uint64_t createdFrame = 0;
    bool started = false;
    bool done = false;
};

class TweenManager {
  public:
    TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    TweenState* Create(TweenState::Kind kind, Object* target);
    TweenState* Find(TweenId id);
    static Tween NullHandle() { return Tween(nullptr, 0); }
    Tween HandleOf(const TweenState* state) {
        return state ? Tween(this, state->id) : Tween(nullptr, 0);
    }
    void Kill(TweenId id);
    int Stop(const Object* object, bool includeChildren);
    bool IsTweening(const Object* object) const;

    // The tween phase.
    void Advance(double dt);

    std::size_t ActiveCount() const;

  private:
    void Begin(TweenState& tween);
    void Apply(TweenState& tween, float eased);
    void Release(TweenState* tween);
    // Ends a pass over active_: compacts it and recycles the states released
    // during the pass, once nothing can be running inside them any more.
    void EndPass();

    std::vector<TweenState*> active_;  // creation order; null = finished
    std::vector<std::unique_ptr<TweenState>> pool_;
    std::vector<std::unique_ptr<TweenState>> owned_;
    std::vector<Drawable*> scratch_;
    // Released while a pass was running (a step callback may stop its own
    // tween): kept whole until the pass ends, so neither the running callback
    // nor the pass's view of the list changes under it.
    std::vector<TweenState*> retired_;
    TweenId nextId_ = 1;
    int passDepth_ = 0;
    bool holes_ = false;
};

}  // namespace engine
