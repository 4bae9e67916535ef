#include "server/ad_rules.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace srv {

namespace {

constexpr std::array<const char*, 4> kKinds = {"banner", "rectangle", "interstitial", "video"};

uint32_t BigEndian32(std::string_view data, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(data[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 3]));
}

uint32_t BigEndian16(std::string_view data, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(data[at])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1]));
}

std::optional<CreativeSniff> SniffPng(std::string_view data) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    // The signature, then the IHDR chunk: length, "IHDR", width, height.
    if (data.size() < 24 || data.substr(0, 8) != kSignature || data.substr(12, 4) != "IHDR") {
        return std::nullopt;
    }
    const uint32_t w = BigEndian32(data, 16);
    const uint32_t h = BigEndian32(data, 20);
    if (w == 0 || h == 0 || w > 8192 || h > 8192) {
        return std::nullopt;
    }
    return CreativeSniff{"image/png", static_cast<int>(w), static_cast<int>(h)};
}

std::optional<CreativeSniff> SniffJpeg(std::string_view data) {
    if (data.size() < 4 || static_cast<unsigned char>(data[0]) != 0xFF ||
        static_cast<unsigned char>(data[1]) != 0xD8) {
        return std::nullopt;
    }
    // Walk the segments to the first start-of-frame, which holds the size.
    size_t at = 2;
    while (at + 4 <= data.size()) {
        if (static_cast<unsigned char>(data[at]) != 0xFF) {
            return std::nullopt;
        }
        const unsigned marker = static_cast<unsigned char>(data[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const uint32_t length = BigEndian16(data, at + 2);
        if (length < 2) {
            return std::nullopt;
        }
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (at + 9 > data.size()) {
                return std::nullopt;
            }
            const uint32_t h = BigEndian16(data, at + 5);
            const uint32_t w = BigEndian16(data, at + 7);
            if (w == 0 || h == 0) {
                return std::nullopt;
            }
            return CreativeSniff{"image/jpeg", static_cast<int>(w), static_cast<int>(h)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// An Ogg stream whose first packet is a Theora identification header; the
// frame size is read from it.
std::optional<CreativeSniff> SniffOggTheora(std::string_view data) {
    if (data.size() < 28 || data.substr(0, 4) != "OggS") {
        return std::nullopt;
    }
    const size_t segments = static_cast<unsigned char>(data[26]);
    const size_t packet = 27 + segments;
    // "\x80theora", version (3 bytes), frame width and height in macroblocks
    // (2 bytes each), then the picture width (3 bytes) and height (3 bytes).
    if (data.size() < packet + 20 || data.substr(packet, 7) != std::string_view("\x80theora", 7)) {
        return std::nullopt;
    }
    auto be24 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<unsigned char>(data[at])) << 16) |
               (static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8) |
               static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2]));
    };
    const uint32_t w = be24(packet + 14);
    const uint32_t h = be24(packet + 17);
    if (w == 0 || h == 0) {
        return std::nullopt;
    }
    return CreativeSniff{"video/ogg", static_cast<int>(w), static_cast<int>(h)};
}

uint64_t LittleEndian64(std::string_view data, size_t at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<size_t>(i)]);
    }
    return value;
}

}  // namespace

std::optional<int> OggTheoraSeconds(std::string_view data) {
    if (!SniffOggTheora(data) || data.size() < 27) {
        return std::nullopt;
    }
    const size_t packet = 27 + static_cast<unsigned char>(data[26]);
    if (data.size() < packet + 42) {
        return std::nullopt;
    }
    const std::string_view serial = data.substr(14, 4);
    const uint32_t rateNumerator = BigEndian32(data, packet + 22);
    const uint32_t rateDenominator = BigEndian32(data, packet + 26);
    const unsigned shift = ((static_cast<unsigned char>(data[packet + 40]) & 0x03u) << 3) |
                           (static_cast<unsigned char>(data[packet + 41]) >> 5);
    if (rateNumerator == 0 || rateDenominator == 0) {
        return std::nullopt;
    }
    // The video stream's last known position: keyframe number shifted left,
    // plus the frames since that keyframe.
    uint64_t last = 0;
    bool found = false;
    for (size_t at = 0; at + 27 <= data.size();) {
        if (data.substr(at, 4) != "OggS") {
            break;  // trailing bytes after the last page
        }
        const size_t segments = static_cast<unsigned char>(data[at + 26]);
        if (at + 27 + segments > data.size()) {
            break;
        }
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) {
            body += static_cast<unsigned char>(data[at + 27 + i]);
        }
        const uint64_t granule = LittleEndian64(data, at + 6);
        if (data.substr(at + 14, 4) == serial && granule != ~uint64_t{0}) {
            last = granule;
            found = true;
        }
        at += 27 + segments + body;
    }
    if (!found || shift >= 64) {
        return std::nullopt;
    }
    const uint64_t frames = (last >> shift) + (last & ((uint64_t{1} << shift) - 1));
    const double seconds = static_cast<double>(frames) * rateDenominator / rateNumerator;
    if (seconds <= 0.0 || seconds > 3600.0) {
        return std::nullopt;
    }
    return static_cast<int>(seconds + 0.999);
}

bool KnownAdKind(const std::string& kind) {
    return std::find(kKinds.begin(), kKinds.end(), kind) != kKinds.end();
}

std::string AdUnitProblem(const std::string& network, const std::string& kind) {
    if (!KnownAdKind(kind)) {
        return "unknown ad kind \"" + kind + "\" (banner, rectangle, interstitial or video)";
    }
    if (network == "full") {
        return "";
    }
    if (network == "basic") {
        return kind == "video" ? "the basic network serves no video" : "";
    }
    if (network == "video") {
        return kind == "video" ? "" : "the video network serves only video";
    }
    return "unknown ad network \"" + network + "\" (full, basic or video)";
}

std::string AdEventProblem(const std::string& kind, const std::string& event) {
    if (event == "impression" || event == "click") {
        return "";
    }
    if (event == "complete") {
        return kind == "video" ? "" : "only a video can be completed";
    }
    return "unknown ad event \"" + event + "\" (impression, click or complete)";
}

bool ValidAdUnit(std::string_view unit) {
    if (unit.empty() || unit.size() > 64) {
        return false;
    }
    return std::all_of(unit.begin(), unit.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == '/';
    });
}

int64_t AdCreativeLimit(const std::string& kind) {
    return kind == "video" ? 8 * 1024 * 1024 : 1024 * 1024;
}

std::optional<CreativeSniff> SniffCreative(std::string_view data) {
    if (auto png = SniffPng(data)) {
        return png;
    }
    if (auto jpeg = SniffJpeg(data)) {
        return jpeg;
    }
    return SniffOggTheora(data);
}

std::string AdCreativeProblem(const std::string& kind, std::string_view data) {
    if (!KnownAdKind(kind)) {
        return "unknown ad kind \"" + kind + "\" (banner, rectangle, interstitial or video)";
    }
    if (static_cast<int64_t>(data.size()) > AdCreativeLimit(kind)) {
        return "the file is larger than the " + std::to_string(AdCreativeLimit(kind) / 1024) +
               " KB allowed for a " + kind;
    }
    const auto sniff = SniffCreative(data);
    if (!sniff) {
        return "the file is not a PNG or JPEG picture or an Ogg Theora video";
    }
    const bool video = sniff->mime == "video/ogg";
    if (video != (kind == "video")) {
        return kind == "video" ? "a video creative must be an Ogg Theora video"
                               : "a " + kind + " creative must be a PNG or JPEG picture";
    }
    return "";
}

std::string Base64Encode(std::string_view data) {
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(data.data()),
                                  static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out(3 * (text.size() / 4), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts the padding as data; take it off again.
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    }
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

std::string AdFillAnswer(const std::string& network, const std::string& kind,
                         const std::string& unit, const AdCreativeRecord& creative,
                         const std::string& appName, const std::string& storeId) {
    nlohmann::json answer = {
        {"fill", true},
        {"network", network},
        {"kind", kind},
        {"unit", unit},
        {"creative", "ads/v1/creative/" + std::to_string(creative.id)},
        {"type", creative.mime},
        {"width", creative.width},
        {"height", creative.height},
        {"bytes", creative.bytes},
        {"app", creative.bundle},
        {"name", appName},
        {"store_id", storeId},
    };
    if (kind == "video") {
        answer["seconds"] = creative.seconds;
    }
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string AdFailAnswer(const std::string& network, const std::string& kind,
                         const std::string& unit, const std::string& message) {
    return nlohmann::json{
        {"fill", false}, {"network", network}, {"kind", kind}, {"unit", unit}, {"message", message}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<AdCreativeRecord> PickCreative(const std::vector<AdCreativeRecord>& candidates,
                                             const std::string& requestingBundle, uint64_t turn) {
    std::vector<const AdCreativeRecord*> others;
    for (const AdCreativeRecord& c : candidates) {
        if (c.bundle != requestingBundle) {
            others.push_back(&c);
        }
    }
    if (others.empty()) {
        // The maker's only app still gets its own ads rather than none.
        for (const AdCreativeRecord& c : candidates) {
            others.push_back(&c);
        }
    }
    if (others.empty()) {
        return std::nullopt;
    }
    return *others[turn % others.size()];
}

}  // namespace srv
