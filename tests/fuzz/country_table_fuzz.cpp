// The operator's country table (--country-table), lines of "NETWORK,CC".
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "server/country_table.h"
#include "server/ip_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFile file("tarnhill-fuzz-countries");
    const std::string_view text = fuzz::AsText(data, size);
    const std::string path = file.Write(text).string();

    srv::CountryTable table;
    std::string error;
    if (!table.LoadCsv(path, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    // Every network the table took answers with some country.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            continue;
        if (const auto network = srv::IpNetwork::Parse(line.substr(0, comma))) {
            const std::string country = table.Lookup(network->base);
            FUZZ_CHECK(srv::IsCountryCode(country));
        }
    }
    return 0;
}
