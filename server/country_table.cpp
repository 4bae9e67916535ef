#include "server/country_table.h"

#include <fstream>

namespace srv {

bool IsCountryCode(const std::string& text) {
    return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z';
}

size_t CountryTable::KeyHash::operator()(const std::array<uint8_t, 16>& key) const {
    // FNV-1a: the keys are masked addresses, so every byte matters.
    size_t hash = 1469598103934665603ull;
    for (uint8_t byte : key) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

bool CountryTable::AddRange(const std::string& network, const std::string& country,
                            std::string* error) {
    auto parsed = IpNetwork::Parse(network);
    if (!parsed) {
        *error = "not a network: \"" + network + "\"";
        return false;
    }
    std::string code = country;
    for (char& c : code) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (!IsCountryCode(code)) {
        *error = "not a two-letter country code: \"" + country + "\"";
        return false;
    }
    auto [it, inserted] = byLength_[parsed->bits].insert_or_assign(parsed->base.bytes, code);
    (void)it;
    if (inserted) {
        ++size_;
    }
    return true;
}

static std::string Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return "";
    }
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

bool CountryTable::LoadCsv(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open country table " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t comma = line.find(',');
        std::string message;
        if (comma == std::string::npos ||
            !AddRange(Trim(line.substr(0, comma)), Trim(line.substr(comma + 1)), &message)) {
            *error = path + ":" + std::to_string(number) + ": " +
                     (message.empty() ? "expected NETWORK,CC" : message);
            return false;
        }
    }
    return true;
}

std::string CountryTable::Lookup(const IpAddress& address) const {
    for (const auto& [bits, networks] : byLength_) {
        auto it = networks.find(MaskAddress(address, bits).bytes);
        if (it != networks.end()) {
            return it->second;
        }
    }
    return "";
}

}  // namespace srv
