#include "platform/services/ads/ogg_video.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace engine::ads {

namespace {

// Sound beyond this is refused: the longest video at the highest rate we take.
constexpr int kMaxChannels = 2;
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 96000;

ogg_packet PacketOf(const std::vector<unsigned char>& data, bool first, std::int64_t granule,
                    std::int64_t number) {
    ogg_packet packet{};
    // libtheora reads the packet's bytes only.
    packet.packet = const_cast<unsigned char*>(data.data());
    packet.bytes = static_cast<long>(data.size());
    packet.b_o_s = first ? 1 : 0;
    packet.granulepos = granule;
    packet.packetno = number;
    return packet;
}

std::uint8_t Clamp255(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Theora's pictures are Y'CbCr with video levels (the Rec. 601 matrix); the
// screen wants full-range RGB.
void ToRgba(const th_ycbcr_buffer planes, const th_info& info, std::vector<std::uint8_t>& out) {
    const int w = static_cast<int>(info.pic_width);
    const int h = static_cast<int>(info.pic_height);
    const int px = static_cast<int>(info.pic_x);
    const int py = static_cast<int>(info.pic_y);
    const int xdec = (info.pixel_fmt & 1) ? 0 : 1;
    const int ydec = (info.pixel_fmt & 2) ? 0 : 1;
    out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::uint8_t* dst = out.data();
    for (int y = 0; y < h; ++y) {
        const int fy = py + y;
        const unsigned char* yRow =
            planes[0].data + static_cast<std::ptrdiff_t>(fy) * planes[0].stride;
        const unsigned char* uRow =
            planes[1].data + static_cast<std::ptrdiff_t>(fy >> ydec) * planes[1].stride;
        const unsigned char* vRow =
            planes[2].data + static_cast<std::ptrdiff_t>(fy >> ydec) * planes[2].stride;
        for (int x = 0; x < w; ++x) {
            const int fx = px + x;
            const int c = 298 * (yRow[fx] - 16);
            const int d = uRow[fx >> xdec] - 128;
            const int e = vRow[fx >> xdec] - 128;
            dst[0] = Clamp255((c + 409 * e + 128) >> 8);
            dst[1] = Clamp255((c - 100 * d - 208 * e + 128) >> 8);
            dst[2] = Clamp255((c + 516 * d + 128) >> 8);
            dst[3] = 255;
            dst += 4;
        }
    }
}

// The libraries' states of one file being read, let go whatever happens.
struct Reading {
    ogg_sync_state sync{};
    struct Stream {
        enum class Type { Unknown, Theora, Vorbis, Other } type = Type::Unknown;
        ogg_stream_state state{};
    };
    std::map<int, Stream> streams;
    int theoraSerial = -1;
    int vorbisSerial = -1;

    th_info theora{};
    th_comment theoraComment{};
    th_setup_info* setup = nullptr;
    th_dec_ctx* check = nullptr;  // decodes every picture once, to know they all decode
    bool theoraReady = false;

    vorbis_info vorbis{};
    vorbis_comment vorbisComment{};
    int vorbisHeaders = 0;
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    bool vorbisReady = false;

    Reading() {
        ogg_sync_init(&sync);
        th_info_init(&theora);
        th_comment_init(&theoraComment);
        vorbis_info_init(&vorbis);
        vorbis_comment_init(&vorbisComment);
    }
    ~Reading() {
        if (vorbisReady) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&vorbisComment);
        vorbis_info_clear(&vorbis);
        if (check != nullptr) {
            th_decode_free(check);
        }
        th_setup_free(setup);
        th_comment_clear(&theoraComment);
        th_info_clear(&theora);
        for (auto& [serial, stream] : streams) {
            ogg_stream_clear(&stream.state);
        }
        ogg_sync_clear(&sync);
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
};

}  // namespace

struct OggVideo::Decoder {
    th_info info{};
    th_dec_ctx* context = nullptr;
    Decoder() { th_info_init(&info); }
    ~Decoder() {
        if (context != nullptr) {
            th_decode_free(context);
        }
        th_info_clear(&info);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

OggVideo::OggVideo() = default;
OggVideo::~OggVideo() = default;

double OggVideo::Seconds() const {
    const double pictures = fps_ > 0.0 ? static_cast<double>(frames_.size()) / fps_ : 0.0;
    const double sound = rate_ > 0 ? static_cast<double>(soundFrames_) / rate_ : 0.0;
    return std::max(pictures, sound);
}

std::unique_ptr<OggVideo> OggVideo::Open(std::string_view bytes, std::string* error) {
    auto fail = [&](std::string reason) -> std::unique_ptr<OggVideo> {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return nullptr;
    };
    if (bytes.size() > kMaxVideoBytes) {
        return fail("the video has " + std::to_string(bytes.size()) + " bytes, more than the " +
                    std::to_string(kMaxVideoBytes) + " allowed");
    }
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0) {
        return fail("the answer is not an Ogg video");
    }
    std::unique_ptr<OggVideo> video(new OggVideo());
    Reading r;
    char* buffer = ogg_sync_buffer(&r.sync, static_cast<long>(bytes.size()));
    if (buffer == nullptr) {
        return fail("the video cannot be read");
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&r.sync, static_cast<long>(bytes.size()));

    std::size_t maxSound = 0;
    ogg_page page;
    for (;;) {
        const int got = ogg_sync_pageout(&r.sync, &page);
        if (got == 0) {
            break;  // the rest is no whole page
        }
        if (got < 0) {
            return fail("the video is damaged (bytes between its pages)");
        }
        const int serial = ogg_page_serialno(&page);
        auto it = r.streams.find(serial);
        if (it == r.streams.end()) {
            if (!ogg_page_bos(&page)) {
                return fail("the video is damaged (a page of an unknown stream)");
            }
            if (r.streams.size() >= 8) {
                return fail("the video has too many streams");
            }
            it = r.streams.emplace(serial, Reading::Stream{}).first;
            ogg_stream_init(&it->second.state, serial);
        }
        Reading::Stream& stream = it->second;
        if (ogg_stream_pagein(&stream.state, &page) != 0) {
            return fail("the video is damaged (a page out of its stream)");
        }
        ogg_packet packet;
        for (;;) {
            const int out = ogg_stream_packetout(&stream.state, &packet);
            if (out == 0) {
                break;
            }
            if (out < 0) {
                if (stream.type == Reading::Stream::Type::Other) {
                    continue;
                }
                return fail("the video is damaged (a packet is missing)");
            }
            if (stream.type == Reading::Stream::Type::Unknown) {
                if (r.theoraSerial < 0 && packet.b_o_s &&
                    th_decode_headerin(&r.theora, &r.theoraComment, &r.setup, &packet) > 0) {
                    stream.type = Reading::Stream::Type::Theora;
                    r.theoraSerial = serial;
                    video->headers_.push_back(
                        {std::vector<unsigned char>(packet.packet, packet.packet + packet.bytes),
                         packet.granulepos});
                    continue;
                }
                if (r.vorbisSerial < 0 && packet.b_o_s && vorbis_synthesis_idheader(&packet) == 1 &&
                    vorbis_synthesis_headerin(&r.vorbis, &r.vorbisComment, &packet) == 0) {
                    stream.type = Reading::Stream::Type::Vorbis;
                    r.vorbisSerial = serial;
                    r.vorbisHeaders = 1;
                    if (r.vorbis.channels < 1 || r.vorbis.channels > kMaxChannels ||
                        r.vorbis.rate < kMinRate || r.vorbis.rate > kMaxRate) {
                        return fail("the video's sound has " + std::to_string(r.vorbis.channels) +
                                    " channels at " + std::to_string(r.vorbis.rate) +
                                    " Hz, which is not taken");
                    }
                    video->channels_ = r.vorbis.channels;
                    video->rate_ = static_cast<int>(r.vorbis.rate);
                    maxSound = static_cast<std::size_t>(kMaxVideoSeconds * r.vorbis.rate) + 1;
                    continue;
                }
                stream.type = Reading::Stream::Type::Other;
                continue;
            }
            if (stream.type == Reading::Stream::Type::Theora) {
                if (!r.theoraReady) {
                    const int h =
                        th_decode_headerin(&r.theora, &r.theoraComment, &r.setup, &packet);
                    if (h > 0) {
                        video->headers_.push_back({std::vector<unsigned char>(
                                                       packet.packet, packet.packet + packet.bytes),
                                                   packet.granulepos});
                        continue;
                    }
                    if (h < 0) {
                        return fail("the video's picture headers are damaged");
                    }
                    const th_info& info = r.theora;
                    if (info.pic_width == 0 || info.pic_height == 0 ||
                        info.pic_width > static_cast<unsigned>(kMaxVideoSide) ||
                        info.pic_height > static_cast<unsigned>(kMaxVideoSide) ||
                        info.pic_x + info.pic_width > info.frame_width ||
                        info.pic_y + info.pic_height > info.frame_height) {
                        return fail("the video's pictures are " + std::to_string(info.pic_width) +
                                    " x " + std::to_string(info.pic_height) +
                                    " pixels, outside 1 to " + std::to_string(kMaxVideoSide) +
                                    " a side");
                    }
                    if (info.fps_numerator == 0 || info.fps_denominator == 0) {
                        return fail("the video has no frame rate");
                    }
                    const double fps =
                        static_cast<double>(info.fps_numerator) / info.fps_denominator;
                    if (!(fps >= 1.0 && fps <= 120.0)) {
                        return fail("the video's frame rate is not taken");
                    }
                    if (info.pixel_fmt != TH_PF_420 && info.pixel_fmt != TH_PF_422 &&
                        info.pixel_fmt != TH_PF_444) {
                        return fail("the video's pixel format is not taken");
                    }
                    r.check = th_decode_alloc(&r.theora, r.setup);
                    if (r.check == nullptr) {
                        return fail("the video's picture headers are damaged");
                    }
                    video->width_ = static_cast<int>(info.pic_width);
                    video->height_ = static_cast<int>(info.pic_height);
                    video->fps_ = fps;
                    r.theoraReady = true;
                }
                if (static_cast<double>(video->frames_.size()) >= kMaxVideoSeconds * video->fps_) {
                    return fail("the video is longer than " +
                                std::to_string(static_cast<int>(kMaxVideoSeconds)) + " s");
                }
                ogg_int64_t granule = 0;
                const int d = th_decode_packetin(r.check, &packet, &granule);
                if (d < 0) {
                    return fail("picture " + std::to_string(video->frames_.size() + 1) +
                                " of the video cannot be decoded");
                }
                video->frames_.push_back(
                    {std::vector<unsigned char>(packet.packet, packet.packet + packet.bytes),
                     packet.granulepos});
                continue;
            }
            if (stream.type == Reading::Stream::Type::Vorbis) {
                if (r.vorbisHeaders < 3) {
                    if (vorbis_synthesis_headerin(&r.vorbis, &r.vorbisComment, &packet) != 0) {
                        return fail("the video's sound headers are damaged");
                    }
                    if (++r.vorbisHeaders == 3) {
                        if (vorbis_synthesis_init(&r.dsp, &r.vorbis) != 0) {
                            return fail("the video's sound headers are damaged");
                        }
                        vorbis_block_init(&r.dsp, &r.block);
                        r.vorbisReady = true;
                    }
                    continue;
                }
                if (vorbis_synthesis(&r.block, &packet) == 0) {
                    vorbis_synthesis_blockin(&r.dsp, &r.block);
                } else if (packet.bytes > 0) {
                    return fail("the video's sound cannot be decoded");
                }
                float** pcm = nullptr;
                int n = 0;
                while ((n = vorbis_synthesis_pcmout(&r.dsp, &pcm)) > 0) {
                    if (video->soundFrames_ + static_cast<std::size_t>(n) > maxSound) {
                        return fail("the video's sound is longer than " +
                                    std::to_string(static_cast<int>(kMaxVideoSeconds)) + " s");
                    }
                    for (int i = 0; i < n; ++i) {
                        for (int c = 0; c < video->channels_; ++c) {
                            const float v = pcm[c][i];
                            video->sound_.push_back(std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f)
                                                                     : 0.0f);
                        }
                    }
                    video->soundFrames_ += static_cast<std::size_t>(n);
                    vorbis_synthesis_read(&r.dsp, n);
                }
            }
        }
    }
    if (r.theoraSerial < 0) {
        return fail("the file holds no Theora video");
    }
    if (!r.theoraReady || video->frames_.empty()) {
        return fail("the video has no pictures");
    }
    if (r.vorbisSerial >= 0 && r.vorbisHeaders < 3) {
        return fail("the video's sound headers are incomplete");
    }
    std::string reason;
    if (!video->StartDecoder(&reason)) {
        return fail(reason);
    }
    return video;
}

bool OggVideo::StartDecoder(std::string* error) {
    decoder_ = std::make_unique<Decoder>();
    th_comment comment;
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    bool ok = true;
    for (std::size_t i = 0; i < headers_.size() && ok; ++i) {
        ogg_packet packet =
            PacketOf(headers_[i].data, i == 0, headers_[i].granule, static_cast<std::int64_t>(i));
        ok = th_decode_headerin(&decoder_->info, &comment, &setup, &packet) > 0;
    }
    if (ok) {
        decoder_->context = th_decode_alloc(&decoder_->info, setup);
        ok = decoder_->context != nullptr;
    }
    th_setup_free(setup);
    th_comment_clear(&comment);
    if (!ok) {
        decoder_.reset();
        if (error != nullptr) {
            *error = "the video's picture headers are damaged";
        }
        return false;
    }
    next_ = 0;
    given_ = -1;
    haveImage_ = false;
    return true;
}

bool OggVideo::DecodeNext(bool wantPicture, std::vector<std::uint8_t>* rgba, std::string* error) {
    const Packet& p = frames_[static_cast<std::size_t>(next_)];
    ogg_packet packet =
        PacketOf(p.data, false, p.granule, static_cast<std::int64_t>(headers_.size()) + next_);
    ++next_;
    ogg_int64_t granule = 0;
    if (th_decode_packetin(decoder_->context, &packet, &granule) < 0) {
        if (error != nullptr) {
            *error = "a picture cannot be decoded";
        }
        return false;
    }
    if (wantPicture) {
        th_ycbcr_buffer planes;
        if (th_decode_ycbcr_out(decoder_->context, planes) != 0) {
            return false;
        }
        ToRgba(planes, decoder_->info, *rgba);
        haveImage_ = true;
    }
    return true;
}

bool OggVideo::PictureAt(double seconds, std::vector<std::uint8_t>& rgba) {
    if (frames_.empty()) {
        return false;
    }
    const double at = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    const int target = static_cast<int>(std::min(at * fps_, static_cast<double>(FrameCount() - 1)));
    if (target == given_) {
        return false;
    }
    if (target < given_ || decoder_ == nullptr) {
        if (!StartDecoder(nullptr)) {
            return false;
        }
    }
    while (next_ <= target) {
        if (!DecodeNext(next_ == target, &rgba, nullptr)) {
            return false;
        }
    }
    given_ = target;
    return haveImage_;
}

}  // namespace engine::ads
