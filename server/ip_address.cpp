#include "server/ip_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace srv {

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
    if (text.empty() || text.size() > 64) {
        return std::nullopt;
    }
    // Proxies sometimes write IPv6 peers in brackets.
    if (text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    std::string copy(text);
    IpAddress result;
    in_addr v4{};
    if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
        result.bytes[10] = 0xff;
        result.bytes[11] = 0xff;
        std::memcpy(&result.bytes[12], &v4, 4);
        return result;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
        std::memcpy(result.bytes.data(), &v6, 16);
        return result;
    }
    return std::nullopt;
}

bool IpAddress::IsV4Mapped() const {
    for (int i = 0; i < 10; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return bytes[10] == 0xff && bytes[11] == 0xff;
}

bool IpAddress::IsLoopback() const {
    if (IsV4Mapped()) {
        return bytes[12] == 127;
    }
    for (int i = 0; i < 15; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return bytes[15] == 1;
}

std::string IpAddress::ToString() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (IsV4Mapped()) {
        inet_ntop(AF_INET, &bytes[12], buffer, sizeof buffer);
    } else {
        inet_ntop(AF_INET6, bytes.data(), buffer, sizeof buffer);
    }
    return buffer;
}

IpAddress MaskAddress(const IpAddress& address, int bits) {
    IpAddress masked = address;
    for (int i = 0; i < 16; ++i) {
        const int keep = bits - i * 8;
        if (keep >= 8) {
            continue;
        }
        if (keep <= 0) {
            masked.bytes[i] = 0;
        } else {
            masked.bytes[i] &= static_cast<uint8_t>(0xff << (8 - keep));
        }
    }
    return masked;
}

std::optional<IpNetwork> IpNetwork::Parse(std::string_view text) {
    const size_t slash = text.find('/');
    const std::string_view address_text = text.substr(0, slash);
    auto address = IpAddress::Parse(address_text);
    if (!address) {
        return std::nullopt;
    }
    const bool v4 = address->IsV4Mapped() && address_text.find(':') == std::string_view::npos;
    const int max_bits = v4 ? 32 : 128;
    int bits = max_bits;
    if (slash != std::string_view::npos) {
        const std::string_view bits_text = text.substr(slash + 1);
        auto [end, error] =
            std::from_chars(bits_text.data(), bits_text.data() + bits_text.size(), bits);
        if (error != std::errc() || end != bits_text.data() + bits_text.size() || bits < 0 ||
            bits > max_bits) {
            return std::nullopt;
        }
    }
    IpNetwork network;
    network.bits = v4 ? bits + 96 : bits;
    network.base = MaskAddress(*address, network.bits);
    return network;
}

bool IpNetwork::Contains(const IpAddress& address) const {
    return MaskAddress(address, bits) == base;
}

bool AppendNetworks(const std::string& list, std::vector<IpNetwork>* networks, std::string* error) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string item = list.substr(start, end - start);
        if (!item.empty()) {
            auto network = IpNetwork::Parse(item);
            if (!network) {
                *error = "--trust-proxy wants a network such as 10.0.0.0/8, got \"" + item + "\"";
                return false;
            }
            networks->push_back(*network);
        }
        start = end + 1;
    }
    return true;
}

}  // namespace srv
