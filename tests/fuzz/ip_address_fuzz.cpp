// Client addresses and networks: from the connection, X-Forwarded-For through a
// trusted proxy, --trust-proxy and the country table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "server/ip_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);

    if (const auto address = srv::IpAddress::Parse(text)) {
        // The written form reads back as the same address.
        FUZZ_CHECK(srv::IpAddress::Parse(address->ToString()) == address);
        FUZZ_CHECK(srv::MaskAddress(*address, 128) == *address);
    }

    if (const auto network = srv::IpNetwork::Parse(text)) {
        FUZZ_CHECK(network->bits >= 0 && network->bits <= 128);
        FUZZ_CHECK(srv::MaskAddress(network->base, network->bits) == network->base);
        FUZZ_CHECK(network->Contains(network->base));
    }
    return 0;
}
