#include "platform/engine/easing.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kBack = 1.70158f;

float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d) {
        return n * t * t;
    }
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

}  // namespace

float Ease(EaseType type, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (type) {
        case EaseType::Linear:
            return t;
        case EaseType::InQuad:
            return t * t;
        case EaseType::OutQuad:
            return 1.0f - (1.0f - t) * (1.0f - t);
        case EaseType::InOutQuad:
            return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
        case EaseType::InCubic:
            return t * t * t;
        case EaseType::OutCubic:
            return 1.0f - std::pow(1.0f - t, 3.0f);
        case EaseType::InOutCubic:
            return t < 0.5f ? 4.0f * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 3.0f) / 2.0f;
        case EaseType::InQuart:
            return t * t * t * t;
        case EaseType::OutQuart:
            return 1.0f - std::pow(1.0f - t, 4.0f);
        case EaseType::InOutQuart:
            return t < 0.5f ? 8.0f * t * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 4.0f) / 2.0f;
        case EaseType::InSine:
            return 1.0f - std::cos(t * kPi / 2.0f);
        case EaseType::OutSine:
            return std::sin(t * kPi / 2.0f);
        case EaseType::InOutSine:
            return -(std::cos(kPi * t) - 1.0f) / 2.0f;
        case EaseType::InExpo:
            return t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * t - 10.0f);
        case EaseType::OutExpo:
            return t == 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
        case EaseType::InOutExpo:
            if (t == 0.0f || t == 1.0f) {
                return t;
            }
            return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f
                            : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
        case EaseType::InCirc:
            return 1.0f - std::sqrt(1.0f - t * t);
        case EaseType::OutCirc:
            return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
        case EaseType::InOutCirc:
            return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                            : (std::sqrt(1.0f - std::pow(-2.0f * t + 2.0f, 2.0f)) + 1.0f) / 2.0f;
        case EaseType::InBack:
            return (kBack + 1.0f) * t * t * t - kBack * t * t;
        case EaseType::OutBack: {
            const float u = t - 1.0f;
            return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
        }
        case EaseType::InOutBack: {
            constexpr float c = kBack * 1.525f;
            return t < 0.5f
                       ? (std::pow(2.0f * t, 2.0f) * ((c + 1.0f) * 2.0f * t - c)) / 2.0f
                       : (std::pow(2.0f * t - 2.0f, 2.0f) * ((c + 1.0f) * (t * 2.0f - 2.0f) + c) +
                          2.0f) /
                             2.0f;
        }
        case EaseType::OutBounce:
            return OutBounce(t);
    }
    return t;
}

}  // namespace engine
