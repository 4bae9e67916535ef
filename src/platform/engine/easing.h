// Easing curves for tweens: each maps progress 0..1 to eased progress, with
// f(0) = 0 and f(1) = 1.
#pragma once

namespace engine {

enum class EaseType {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    OutBounce,
};

float Ease(EaseType type, float t);

}  // namespace engine
