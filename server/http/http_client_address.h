// Which address a request came from when proxies may stand in front.
#pragma once

#include <string>
#include <vector>

#include "server/ip_address.h"

namespace srv::http {

// The peer, or, when the peer is a trusted proxy, the nearest address in the
// X-Forwarded-For headers (`forwarded`, in the order sent) that is not one.
// A peer that is no address at all is returned as it is.
std::string ClientAddress(const std::string& peer, const std::vector<std::string>& forwarded,
                          const std::vector<IpNetwork>& trustedProxies);

}  // namespace srv::http
