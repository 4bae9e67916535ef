#include "server/http/http_client_address.h"

namespace srv::http {

std::string ClientAddress(const std::string& peer, const std::vector<std::string>& forwarded,
                          const std::vector<IpNetwork>& trustedProxies) {
    auto address = IpAddress::Parse(peer);
    if (!address) {
        return peer;
    }
    auto trusted = [&](const IpAddress& candidate) {
        for (const IpNetwork& network : trustedProxies) {
            if (network.Contains(candidate)) {
                return true;
            }
        }
        return false;
    };
    if (forwarded.empty() || !trusted(*address)) {
        return address->ToString();
    }
    // Each proxy appends the address it heard from, so walk from the right and
    // stop at the first hop we do not run ourselves; anything left of it is
    // hearsay.
    IpAddress client = *address;
    std::string chain;
    for (const std::string& header : forwarded) {
        if (!chain.empty()) {
            chain.push_back(',');
        }
        chain.append(header);
    }
    size_t end = chain.size();
    while (end > 0) {
        const size_t comma = chain.rfind(',', end - 1);
        const size_t begin = comma == std::string::npos ? 0 : comma + 1;
        std::string item = chain.substr(begin, end - begin);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        auto hop = IpAddress::Parse(item);
        if (!hop) {
            break;
        }
        client = *hop;
        if (!trusted(*hop) || comma == std::string::npos) {
            break;
        }
        end = comma;
    }
    return client.ToString();
}

}  // namespace srv::http
