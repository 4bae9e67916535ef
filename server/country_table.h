#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/ip_address.h"

namespace srv {

// Answers "which country is this address in" from operator-supplied ranges.
// Lookups take the longest matching prefix, so a specific range can override a
// wider one (a /24 carved out of a /16 assigned to another country).
class CountryTable {
  public:
    // Reads lines of "NETWORK,CC" (for example "203.0.113.0/24,JP"); blank lines and
    // lines starting with '#' are skipped. Returns false with a message naming the
    // first bad line.
    bool LoadCsv(const std::string& path, std::string* error);
    bool AddRange(const std::string& network, const std::string& country, std::string* error);

    // The two-letter code, or an empty string when no range covers the address.
    std::string Lookup(const IpAddress& address) const;
    size_t Size() const { return size_; }

  private:
    struct KeyHash {
        size_t operator()(const std::array<uint8_t, 16>& key) const;
    };
    // One map per prefix length in use, longest first.
    std::map<int, std::unordered_map<std::array<uint8_t, 16>, std::string, KeyHash>,
             std::greater<int>>
        byLength_;
    size_t size_ = 0;
};

bool IsCountryCode(const std::string& text);

}  // namespace srv
