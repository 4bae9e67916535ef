// Ad creatives: the pictures and videos the ad service sends are decoded by the
// game, so whatever bytes arrive must give a picture, a video or a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/services/ads/creative_image.h"
#include "platform/services/ads/ogg_video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::AsText(data, size);

    std::string error;
    if (auto image = engine::ads::DecodeCreativeImage(bytes, &error)) {
        FUZZ_CHECK(image->width > 0 && image->width <= engine::ads::kMaxImageSide);
        FUZZ_CHECK(image->height > 0 && image->height <= engine::ads::kMaxImageSide);
        FUZZ_CHECK(image->rgba.size() == static_cast<size_t>(image->width) * image->height * 4);
    } else {
        FUZZ_CHECK(!error.empty());
    }

    error.clear();
    auto video = engine::ads::OggVideo::Open(bytes, &error);
    if (!video) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(video->Width() > 0 && video->Width() <= engine::ads::kMaxVideoSide);
    FUZZ_CHECK(video->Height() > 0 && video->Height() <= engine::ads::kMaxVideoSide);
    FUZZ_CHECK(video->FrameCount() > 0);
    std::vector<uint8_t> rgba;
    // Forwards, past the end, and back to the start, as a player may ask.
    for (const double at : {0.0, 0.5, 1e9, 0.0}) {
        if (video->PictureAt(at, rgba)) {
            FUZZ_CHECK(rgba.size() == static_cast<size_t>(video->Width()) * video->Height() * 4);
        }
    }
    const std::vector<float> sound = video->TakeSound();
    FUZZ_CHECK(video->Channels() == 0 ||
               sound.size() % static_cast<size_t>(video->Channels()) == 0);
    return 0;
}
