// A rewarded video as the ad service sends it: an Ogg file with one Theora
// picture stream and, usually, one Vorbis sound stream. Open reads the whole
// file once and checks it completely (every picture packet is decoded, all of
// the sound is decoded into PCM), so a file that would fail half-way through
// is a failed load rather than a video that stops. Playing then decodes the
// pictures again, one at a time, as the game clock reaches them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ads {

// As large as the ad service lets its operator store a video.
inline constexpr std::size_t kMaxVideoBytes = 8 * 1024 * 1024;
inline constexpr int kMaxVideoSide = 1920;
inline constexpr double kMaxVideoSeconds = 120.0;

class OggVideo {
  public:
    // The checked video, or null with the reason in *error.
    static std::unique_ptr<OggVideo> Open(std::string_view bytes, std::string* error);
    ~OggVideo();
    OggVideo(const OggVideo&) = delete;
    OggVideo& operator=(const OggVideo&) = delete;

    // The visible picture's size.
    int Width() const { return width_; }
    int Height() const { return height_; }
    double FramesPerSecond() const { return fps_; }
    int FrameCount() const { return static_cast<int>(frames_.size()); }
    // The longer of the pictures and the sound.
    double Seconds() const;

    // The sound, interleaved floats; empty for a silent video.
    int Channels() const { return channels_; }
    int SampleRate() const { return rate_; }
    std::vector<float> TakeSound() { return std::move(sound_); }
    std::size_t SoundFrames() const { return soundFrames_; }

    // Decodes the pictures up to the one shown at `seconds` from the start and
    // writes it into `rgba` (Width() x Height() x 4, resized as needed).
    // Returns true when the picture written differs from the last one given.
    // Playing backwards starts again from the first picture.
    bool PictureAt(double seconds, std::vector<std::uint8_t>& rgba);

  private:
    struct Packet {
        std::vector<unsigned char> data;
        std::int64_t granule = -1;
    };
    struct Decoder;

    OggVideo();
    bool StartDecoder(std::string* error);
    bool DecodeNext(bool wantPicture, std::vector<std::uint8_t>* rgba, std::string* error);

    std::vector<Packet> headers_;  // the Theora stream's three header packets
    std::vector<Packet> frames_;   // one packet a picture (empty ones repeat the last)
    int width_ = 0;
    int height_ = 0;
    double fps_ = 0.0;
    int channels_ = 0;
    int rate_ = 0;
    std::vector<float> sound_;
    std::size_t soundFrames_ = 0;

    std::unique_ptr<Decoder> decoder_;
    int next_ = 0;    // the next packet to decode
    int given_ = -1;  // the picture last written by PictureAt
    bool haveImage_ = false;
};

}  // namespace engine::ads
