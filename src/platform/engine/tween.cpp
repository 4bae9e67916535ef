/*
 * Animates object properties, colours, volumes and plain values over time. The static starters
 * create a state in the current scene's TweenManager and return a small builder that finds this
 * state again by id, so calls on an ended tween do nothing. Advance steps the tweens: Begin reads
 * the start values once the delay is over, and Apply writes the values in between. An ended state
 * leaves a hole in the active list and is recycled by EndPass only when no pass is running, so
 * callbacks may start and stop tweens during one.
 */
#include "platform/engine/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/scene.h"
#include "platform/engine/tween_manager.h"
#include "platform/system/game_time.h"
#include "platform/system/log.h"

namespace engine {

namespace {

// Elapsed time is a sum of frame steps; without this a tween of exactly n
// frames would end a rounding error late, one frame after its time.
constexpr double kTimeTolerance = 1e-6;

TweenManager* Manager() {
    Scene* scene = Scene::Current();
    return scene ? &scene->Tweens() : nullptr;
}

// Null when there is nothing to animate; the returned builder then ignores
// every call.
TweenState* Make(TweenState::Kind kind, Object* object, double duration) {
    TweenManager* manager = Manager();
    if (manager == nullptr || object == nullptr) {
        LogWarning("Tween not started: no target");
        return nullptr;
    }
    TweenState* state = manager->Create(kind, object);
    // Negative and non-finite durations become 0, which ends the tween on its first step unless it
    // loops for ever.
    state->duration = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
    return state;
}

Tween Wrap(TweenState* state) {
    TweenManager* manager = Manager();
    return manager ? manager->HandleOf(state) : TweenManager::NullHandle();
}

}  // namespace

Tween Tween::MoveTo(Object* object, Vec3 world, double duration) {
    TweenState* s = Make(TweenState::Kind::Move, object, duration);
    if (s) {
        s->toVec = world;
    }
    return Wrap(s);
}

Tween Tween::MoveLocalTo(Object* object, Vec3 local, double duration) {
    TweenState* s = Make(TweenState::Kind::MoveLocal, object, duration);
    if (s) {
        s->toVec = local;
    }
    return Wrap(s);
}

// The degrees are a local rotation: Begin and Apply both work on LocalRotationZ, unlike MoveTo,
// which works on the world position.
Tween Tween::RotateTo(Object* object, float degrees, double duration) {
    TweenState* s = Make(TweenState::Kind::Rotate, object, duration);
    if (s) {
        s->toValue = degrees;
    }
    return Wrap(s);
}

Tween Tween::ScaleTo(Object* object, Vec2 scale, double duration) {
    TweenState* s = Make(TweenState::Kind::Scale, object, duration);
    if (s) {
        s->toVec = Vec3(scale);
    }
    return Wrap(s);
}

Tween Tween::ColorTo(Object* object, Color color, double duration, bool includeChildren) {
    TweenState* s = Make(TweenState::Kind::Color, object, duration);
    if (s) {
        s->toColor = color;
        s->includeChildren = includeChildren;
    }
    return Wrap(s);
}

Tween Tween::FadeTo(Object* object, float alpha, double duration, bool includeChildren) {
    TweenState* s = Make(TweenState::Kind::Fade, object, duration);
    if (s) {
        s->toValue = alpha;
        s->includeChildren = includeChildren;
    }
    return Wrap(s);
}

Tween Tween::VolumeTo(AudioSource* source, float volume, double duration) {
    // The source's owner becomes the target, so Stop on that object also ends its volume tweens. A
    // null source gives a null target, which Make turns down.
    TweenState* s = Make(TweenState::Kind::Volume, source ? source->Owner() : nullptr, duration);
    if (s) {
        s->source = source;
        s->toValue = volume;
    }
    return Wrap(s);
}

Tween Tween::Value(Object* owner, float from, float to, double duration,
                   std::function<void(float)> onStep) {
    TweenState* s = Make(TweenState::Kind::Value, owner, duration);
    if (s) {
        // The caller gives the start value, so this kind has nothing to read in Begin.
        s->fromValue = from;
        s->toValue = to;
        s->onStep = std::move(onStep);
    }
    return Wrap(s);
}

int Tween::Stop(Object* object, bool includeChildren) {
    TweenManager* manager = Manager();
    return manager && object ? manager->Stop(object, includeChildren) : 0;
}

bool Tween::IsTweening(const Object* object) {
    TweenManager* manager = Manager();
    return manager && object && manager->IsTweening(object);
}

Tween& Tween::Delay(double seconds) {
    // Ignored once the tween has started, since its running time is measured from the end of the
    // delay and would jump.
    if (TweenState* s = manager_ ? manager_->Find(id_) : nullptr; s && !s->started) {
        s->delay = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    }
    return *this;
}

Tween& Tween::Ease(EaseType ease) {
    if (TweenState* s = manager_ ? manager_->Find(id_) : nullptr) {
        s->ease = ease;
    }
    return *this;
}

Tween& Tween::Loop(LoopType type, int count) {
    if (TweenState* s = manager_ ? manager_->Find(id_) : nullptr) {
        s->loop = type;
        // The count is in single passes, so there and back is 2. Any negative count means for
        // ever, 0 is raised to 1, and None runs once whatever the count.
        s->cycles = type == LoopType::None ? 1 : (count < 0 ? -1 : std::max(1, count));
    }
    return *this;
}

Tween& Tween::OnComplete(Object* target, std::string operation) {
    if (TweenState* s = manager_ ? manager_->Find(id_) : nullptr) {
        // Replaces an earlier completion. The operation is kept by name and invoked by Advance
        // when the tween runs to its end, not when it is killed or stopped.
        s->completeTarget = target;
        s->completeOperation = std::move(operation);
    }
    return *this;
}

void Tween::Kill() {
    if (manager_) {
        manager_->Kill(id_);
    }
}

bool Tween::Active() const {
    return manager_ && manager_->Find(id_) != nullptr;
}

// ---------------------------------------------------------------------------

TweenManager::TweenManager() {
    active_.reserve(64);
    retired_.reserve(64);
}

// Takes a state from the pool if there is one. The state lives in owned_ through a unique_ptr, so
// the raw pointers in active_ stay good when either vector grows.
TweenState* TweenManager::Create(TweenState::Kind kind, Object* target) {
    if (!pool_.empty()) {
        owned_.push_back(std::move(pool_.back()));
        pool_.pop_back();
    } else {
        owned_.push_back(std::make_unique<TweenState>());
    }
    TweenState* s = owned_.back().get();
    // Reset field by field, keeping the colour-target vector's capacity.
    std::vector<TweenState::ColorTarget> keep = std::move(s->colorTargets);
    keep.clear();
    *s = TweenState{};
    s->colorTargets = std::move(keep);
    // A fresh id for each use, so a builder left over from the state's previous tween no longer
    // finds it.
    s->id = nextId_++;
    s->kind = kind;
    s->target = target;
    s->createdFrame = Time::FrameCount();
    active_.push_back(s);
    return s;
}

// Id 0 stands for no tween. A state marked done is treated as gone even before it is recycled.
TweenState* TweenManager::Find(TweenId id) {
    if (id == 0) {
        return nullptr;
    }
    for (TweenState* s : active_) {
        if (s && s->id == id && !s->done) {
            return s;
        }
    }
    return nullptr;
}

// Ends a tween without completing it. During a pass the state itself must stay alive, because
// Advance or its step callback may still be using it; outside a pass it is recycled at once.
void TweenManager::Release(TweenState* tween) {
    auto it = std::find(active_.begin(), active_.end(), tween);
    if (it != active_.end()) {
        *it = nullptr;
        // The slot is emptied rather than erased, so the index loops in Advance and Stop neither
        // skip nor repeat a tween.
        holes_ = true;
    }
    // Keeps a state from being retired twice, and so from being looked up twice in EndPass.
    if (tween->done) {
        return;
    }
    tween->done = true;
    tween->completeOperation.clear();
    retired_.push_back(tween);
    if (passDepth_ == 0) {
        EndPass();
    }
}

// Does nothing inside a pass, so a Stop called from a callback leaves the clearing up to the outer
// Advance.
void TweenManager::EndPass() {
    if (passDepth_ != 0) {
        return;
    }
    if (holes_) {
        // Keeps the order of the remaining tweens, which is also the order in which they are
        // stepped.
        active_.erase(std::remove(active_.begin(), active_.end(), nullptr), active_.end());
        holes_ = false;
    }
    for (TweenState* tween : retired_) {
        // Drops the callback and what it captured now, rather than when the pooled state is next
        // used.
        tween->onStep = nullptr;
        auto owned = std::find_if(owned_.begin(), owned_.end(),
                                  [tween](const auto& p) { return p.get() == tween; });
        if (owned != owned_.end()) {
            pool_.push_back(std::move(*owned));
            owned_.erase(owned);
        }
    }
    retired_.clear();
}

void TweenManager::Kill(TweenId id) {
    if (TweenState* s = Find(id)) {
        Release(s);
    }
}

namespace {
// Walks up the parents from the candidate; the root counts as its own descendant.
bool IsSelfOrDescendant(const Object* candidate, const Object* root) {
    for (const Object* p = candidate; p != nullptr; p = p->Parent()) {
        if (p == root) {
            return true;
        }
    }
    return false;
}
}  // namespace

int TweenManager::Stop(const Object* object, bool includeChildren) {
    int stopped = 0;
    // Raising the depth makes Release only mark the states, so EndPass compacts the list once for
    // the whole call.
    ++passDepth_;
    for (std::size_t i = 0; i < active_.size(); ++i) {
        TweenState* s = active_[i];
        if (s == nullptr || s->done) {
            continue;
        }
        const Object* target = s->target.Get();
        if (target == object || (includeChildren && target && IsSelfOrDescendant(target, object))) {
            Release(s);
            ++stopped;
        }
    }
    --passDepth_;
    EndPass();
    return stopped;
}

// Looks at the object alone, not its children. A tween still waiting out its delay counts too.
bool TweenManager::IsTweening(const Object* object) const {
    for (const TweenState* s : active_) {
        if (s && !s->done && s->target.Get() == object) {
            return true;
        }
    }
    return false;
}

std::size_t TweenManager::ActiveCount() const {
    return static_cast<std::size_t>(std::count_if(
        active_.begin(), active_.end(), [](const TweenState* s) { return s && !s->done; }));
}

// Needs a live target, which Advance has checked. Reading here rather than at creation lets a
// delayed tween start from where the object is by then.
void TweenManager::Begin(TweenState& t) {
    Object* o = t.target.Get();
    switch (t.kind) {
        case TweenState::Kind::Move:
            t.fromVec = o->Position();
            break;
        case TweenState::Kind::MoveLocal:
            t.fromVec = o->LocalPosition();
            break;
        case TweenState::Kind::Rotate:
            t.fromValue = o->LocalRotationZ();
            break;
        case TweenState::Kind::Scale:
            t.fromVec = Vec3(o->LocalScale());
            break;
        case TweenState::Kind::Color:
        case TweenState::Kind::Fade:
            // The drawables are gathered once, so one added to the object later is not coloured by
            // this tween.
            scratch_.clear();
            if (t.includeChildren) {
                o->GetComponentsInChildren<Drawable>(scratch_, true);
            } else {
                o->GetComponents<Drawable>(scratch_);
            }
            t.colorTargets.clear();
            for (Drawable* d : scratch_) {
                // Each drawable keeps its own start colour, so differently coloured children each
                // blend from their own.
                t.colorTargets.push_back({d, d->color});
            }
            break;
        case TweenState::Kind::Volume:
            if (AudioSource* source = t.source.Get()) {
                t.fromValue = source->Volume();
            }
            break;
        case TweenState::Kind::Value:
            break;
    }
}

// Here e is the eased position, 0 for the start values and 1 for the end values.
void TweenManager::Apply(TweenState& t, float e) {
    Object* o = t.target.Get();
    switch (t.kind) {
        case TweenState::Kind::Move:
            o->SetPosition(Lerp(t.fromVec, t.toVec, e));
            break;
        case TweenState::Kind::MoveLocal:
            o->SetLocalPosition(Lerp(t.fromVec, t.toVec, e));
            break;
        case TweenState::Kind::Rotate:
            o->SetLocalRotationZ(Lerp(t.fromValue, t.toValue, e));
            break;
        case TweenState::Kind::Scale:
            o->SetLocalScale(Lerp(t.fromVec.XY(), t.toVec.XY(), e));
            break;
        case TweenState::Kind::Color:
            for (const auto& target : t.colorTargets) {
                // A drawable may go away while the tween runs; the others carry on.
                if (Drawable* d = target.drawable.Get()) {
                    d->color = Lerp(target.start, t.toColor, e);
                }
            }
            break;
        case TweenState::Kind::Fade:
            for (const auto& target : t.colorTargets) {
                if (Drawable* d = target.drawable.Get()) {
                    // Only alpha is written, so other changes to the colour during a fade are
                    // kept.
                    d->color.a = Lerp(target.start.a, t.toValue, e);
                }
            }
            break;
        case TweenState::Kind::Volume:
            if (AudioSource* source = t.source.Get()) {
                source->SetVolume(Lerp(t.fromValue, t.toValue, e));
            }
            break;
        case TweenState::Kind::Value:
            if (t.onStep) {
                t.onStep(Lerp(t.fromValue, t.toValue, e));
            }
            break;
    }
}

void TweenManager::Advance(double dt) {
    const std::uint64_t frame = Time::FrameCount();
    ++passDepth_;
    // Taken before the loop, as callbacks may append tweens; those are left for a later call.
    const std::size_t count = active_.size();
    for (std::size_t i = 0; i < count; ++i) {
        TweenState* t = active_[i];
        // A tween made in frame 10 takes its first step in frame 11 at the earliest, so it isn't
        // charged for time before it existed.
        if (t == nullptr || t->done || t->createdFrame >= frame) {
            continue;
        }
        // With its target gone, or its audio source for a volume tween, the tween ends without
        // invoking its completion.
        if (!t->target || (t->kind == TweenState::Kind::Volume && !t->source)) {
            Release(t);
            continue;
        }
        t->elapsed += dt;
        if (t->elapsed + kTimeTolerance < t->delay) {
            continue;
        }
        if (!t->started) {
            t->started = true;
            Begin(*t);
        }
        // Time past the delay counts: elapsed 0.75 with a delay of 0.5 gives 0.25. The tolerance
        // can let a tween start just before its delay is up, hence the floor at 0.
        const double run = std::max(0.0, t->elapsed - t->delay);
        const bool forever = t->cycles < 0;
        // The number of whole passes done. With a duration of 0.5 and run at 0.7 this is 1; with 2
        // cycles the tween finishes when it reaches 2, at run 1.0.
        double cycle = t->duration > 0.0 ? std::floor((run + kTimeTolerance) / t->duration) : 0.0;
        bool finished = t->duration <= 0.0 ? !forever : (!forever && cycle >= t->cycles);
        if (finished) {
            const int last = std::max(0, t->cycles - 1);
            // Passes count from 0 and odd ones run backwards. A ping-pong of 2 cycles has last = 1
            // and ends on the start values; one of 3 has last = 2 and ends on the end values.
            const bool backwards = t->loop == LoopType::PingPong && last % 2 == 1;
            // The exact end is written without easing, so rounding or a late frame can't leave the
            // value short or beyond it.
            Apply(*t, backwards ? 0.0f : 1.0f);
            if (t->done) {
                continue;  // its own step stopped it: a stopped tween never completes
            }
            // Both are taken out first because Release clears the operation. Releasing before
            // invoking means the operation finds this tween already ended and can start a new one
            // on the same object.
            Handle<Object> completeTarget = t->completeTarget;
            std::string operation = std::move(t->completeOperation);
            Release(t);
            if (!operation.empty()) {
                if (Object* target = completeTarget.Get()) {
                    if (!target->Invoke(operation)) {
                        LogWarning("Tween completion: " + target->Name() + " has no operation " +
                                   operation);
                    }
                }
            }
            continue;
        }
        if (t->duration <= 0.0) {
            // A zero-length tween looping for ever just holds its end value.
            Apply(*t, 1.0f);
            continue;
        }
        // The share of the current pass: run 0.7 with duration 0.5 gives (0.7 - 0.5) / 0.5 = 0.4,
        // or progress 0.6 if that pass runs backwards. The clamp catches the slightly negative
        // result when the tolerance has rounded the cycle up.
        const double local = std::clamp((run - cycle * t->duration) / t->duration, 0.0, 1.0);
        const bool backwards =
            t->loop == LoopType::PingPong && static_cast<long long>(cycle) % 2 == 1;
        const float progress = static_cast<float>(backwards ? 1.0 - local : local);
        // Easing is applied after the reversal, so the way back retraces the same curve.
        Apply(*t, engine::Ease(t->ease, progress));
    }
    --passDepth_;
    // Clears the holes and recycles everything that ended during the loop, now that no state is in
    // use.
    EndPass();
}

}  // namespace engine
