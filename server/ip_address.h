#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace srv {

// An IPv4 or IPv6 address held as 16 bytes; IPv4 lives in the IPv4-mapped range
// (::ffff:a.b.c.d) so that one table and one comparison serve both families.
struct IpAddress {
    std::array<uint8_t, 16> bytes{};

    static std::optional<IpAddress> Parse(std::string_view text);
    bool IsV4Mapped() const;
    bool IsLoopback() const;
    std::string ToString() const;
    bool operator==(const IpAddress&) const = default;
};

// A network written as ADDRESS/BITS. IPv4 prefixes count their bits from the start
// of the IPv4 part, so "10.0.0.0/8" covers 10.x.x.x and nothing else.
struct IpNetwork {
    IpAddress base;  // already masked
    int bits = 0;    // 0..128, in the 16-byte form

    static std::optional<IpNetwork> Parse(std::string_view text);
    bool Contains(const IpAddress& address) const;
};

IpAddress MaskAddress(const IpAddress& address, int bits);

// Appends the networks of a comma-separated list ("10.0.0.0/8,::1/128"; empty
// items are skipped) to `networks`. False, with a message for the --trust-proxy
// option, at the first item that is not a network.
bool AppendNetworks(const std::string& list, std::vector<IpNetwork>* networks, std::string* error);

}  // namespace srv
