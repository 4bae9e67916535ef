// Tweens: animations of an object's position, rotation, scale, colour and
// alpha, of a sound's volume, or of a single value, run by the scene's tween
// phase.
//
//   engine::Tween::MoveTo(obj, {0, 2, 0}, 0.5)
//       .Delay(0.2)
//       .Ease(engine::EaseType::InQuad)
//       .Loop(engine::LoopType::PingPong, 2)
//       .OnComplete(managerObj, "FadeEnd");
//
// Timing: a tween made during a frame first advances in the next frame's tween
// phase, so a tween of d seconds reaches its end value after d * 60 frames at
// 60 frames per second. Start values are read when the delay is over. Each
// loop cycle lasts the duration; time that overshoots a cycle's end carries
// into the next cycle. Loop(type, count): count is the number of cycles
// played in all (-1: for ever); Restart jumps back to the start value each
// cycle, PingPong runs every second cycle backwards. After the last cycle the
// end value of that cycle is set exactly and the completion step, if any,
// runs once: it invokes the named operation on the named object (see
// Component::RegisterOperation), and does nothing when that object has been
// destroyed. A stopped tween never completes.
//
// A tween ends silently when its target (or the owner of a value tween) is
// destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/easing.h"
#include "platform/system/math.h"

namespace engine {

class AudioSource;
class Object;
class TweenManager;

enum class LoopType { None, Restart, PingPong };

using TweenId = std::uint64_t;

class Tween {
  public:
    // World position.
    static Tween MoveTo(Object* object, Vec3 world, double duration);
    static Tween MoveLocalTo(Object* object, Vec3 local, double duration);
    // Local rotation about z, in degrees (no wrapping: 0 to 720 turns twice).
    static Tween RotateTo(Object* object, float degrees, double duration);
    static Tween ScaleTo(Object* object, Vec2 scale, double duration);
    // The colour of every sprite and label of the object (and, with
    // includeChildren, of its descendants, active or not, as found when the
    // delay is over). FadeTo changes only alpha.
    static Tween ColorTo(Object* object, Color color, double duration,
                         bool includeChildren = false);
    static Tween FadeTo(Object* object, float alpha, double duration, bool includeChildren = false);
    static Tween VolumeTo(AudioSource* source, float volume, double duration);
    // Calls onStep with the eased value every frame the tween runs (from
    // `from` to `to`); ends with `owner`.
    static Tween Value(Object* owner, float from, float to, double duration,
                       std::function<void(float)> onStep);

    // Stops every tween whose target (or value-tween owner) is `object`, and
    // with includeChildren those of its descendants too. Values stay where they
    // are; no completion runs. Returns how many were stopped.
    static int Stop(Object* object, bool includeChildren = false);
    static bool IsTweening(const Object* object);

    Tween& Delay(double seconds);
    Tween& Ease(EaseType ease);
    Tween& Loop(LoopType type, int count = -1);
    Tween& OnComplete(Object* target, std::string operation);

    // Stops this tween (no completion).
    void Kill();
    bool Active() const;
    TweenId Id() const { return id_; }

  private:
    friend class TweenManager;
    Tween(TweenManager* manager, TweenId id) : manager_(manager), id_(id) {}
    TweenManager* manager_ = nullptr;
    TweenId id_ = 0;
};

}  // namespace engine
