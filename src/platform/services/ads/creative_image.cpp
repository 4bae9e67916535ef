#include "platform/services/ads/creative_image.h"

#include <cstring>

// Only the two formats the ad service stores, read from memory.
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 4096
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wunknown-warning-option"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine::ads {

namespace {

bool StartsWith(std::string_view bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

std::optional<DecodedImage> DecodeCreativeImage(std::string_view bytes, std::string* error) {
    auto fail = [&](std::string reason) -> std::optional<DecodedImage> {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return std::nullopt;
    };
    if (bytes.empty()) {
        return fail("the picture is empty");
    }
    if (bytes.size() > kMaxImageBytes) {
        return fail("the picture has " + std::to_string(bytes.size()) + " bytes, more than the " +
                    std::to_string(kMaxImageBytes) + " allowed");
    }
    const bool png = StartsWith(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8));
    const bool jpeg = StartsWith(bytes, std::string_view("\xFF\xD8\xFF", 3));
    if (!png && !jpeg) {
        return fail("the answer is not a PNG or JPEG picture");
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int w = 0;
    int h = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, length, &w, &h, &channels) == 0) {
        return fail(std::string("the picture cannot be read (") + stbi_failure_reason() + ")");
    }
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
        return fail("the picture is " + std::to_string(w) + " x " + std::to_string(h) +
                    " pixels, outside 1 to " + std::to_string(kMaxImageSide) + " a side");
    }
    stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (pixels == nullptr) {
        return fail(std::string("the picture cannot be decoded (") + stbi_failure_reason() + ")");
    }
    DecodedImage image;
    image.width = w;
    image.height = h;
    image.rgba.assign(pixels,
                      pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    return image;
}

}  // namespace engine::ads
