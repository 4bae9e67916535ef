// Turning an ad's picture, as the ad service sent it, into pixels. The bytes
// come from the network, so they are checked before anything is decoded: only
// PNG (libpng) and JPEG (libjpeg), at most kMaxImageBytes, at most kMaxImageSide pixels a side.
// Anything else is a failed load with its reason, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ads {

// As large as the ad service lets its operator store a picture.
inline constexpr std::size_t kMaxImageBytes = 1024 * 1024;
inline constexpr int kMaxImageSide = 2048;

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha, rows top first
};

// The picture, or nothing with the reason in *error.
std::optional<DecodedImage> DecodeCreativeImage(std::string_view bytes, std::string* error);

}  // namespace engine::ads
