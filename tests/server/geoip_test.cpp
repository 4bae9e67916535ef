// Country lookups from a MaxMind DB file, next to the operator's own table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/country_lookup.h"
#include "server/support/process.h"

namespace {

// Writes a minimal country database in the MaxMind DB format: an IPv6 search tree
// with 24-bit records, a data section of {"country": {"iso_code": CC}} maps and the
// metadata block. IPv4 networks live under ::/96, where readers look for them.
class MmdbWriter {
  public:
    void Add(const std::string& network, const std::string& country) {
        auto parsed = srv::IpNetwork::Parse(network);
        ASSERT_TRUE(parsed);
        std::vector<uint8_t> bytes(parsed->base.bytes.begin(), parsed->base.bytes.end());
        int bits = parsed->bits;
        if (parsed->base.IsV4Mapped()) {
            bytes[10] = bytes[11] = 0;  // ::a.b.c.d rather than ::ffff:a.b.c.d
        }
        entries_.push_back({bytes, bits, country});
    }

    std::string Build() const {
        struct Node {
            int64_t record[2] = {-1, -1};  // -1 empty, >= 0 node, <= -2 data at -(v+2)
        };
        std::vector<Node> nodes(1);
        std::string data;
        for (const Entry& e : entries_) {
            const size_t offset = data.size();
            data += Map(1) + Utf8("country") + Map(1) + Utf8("iso_code") + Utf8(e.country);
            size_t node = 0;
            for (int bit = 0; bit < e.bits; ++bit) {
                const int side = (e.bytes[bit / 8] >> (7 - bit % 8)) & 1;
                if (bit == e.bits - 1) {
                    nodes[node].record[side] = -2 - static_cast<int64_t>(offset);
                } else {
                    if (nodes[node].record[side] < 0) {
                        nodes[node].record[side] = static_cast<int64_t>(nodes.size());
                        nodes.emplace_back();
                    }
                    node = static_cast<size_t>(nodes[node].record[side]);
                }
            }
        }
        const uint32_t count = static_cast<uint32_t>(nodes.size());
        std::string file;
        for (const Node& n : nodes) {
            for (int64_t r : n.record) {
                uint32_t value = r == -1  ? count
                                 : r >= 0 ? static_cast<uint32_t>(r)
                                          : static_cast<uint32_t>(-(r + 2)) + count + 16;
                file.push_back(static_cast<char>(value >> 16));
                file.push_back(static_cast<char>(value >> 8));
                file.push_back(static_cast<char>(value));
            }
        }
        file += std::string(16, '\0') + data;
        file += "\xAB\xCD\xEFMaxMind.com";
        file += Map(9) + Utf8("node_count") + Uint32(count) + Utf8("record_size") + Uint16(24) +
                Utf8("ip_version") + Uint16(6) + Utf8("database_type") + Utf8("Test-Country") +
                Utf8("languages") + Extended(11, 0) + Utf8("binary_format_major_version") +
                Uint16(2) + Utf8("binary_format_minor_version") + Uint16(0) + Utf8("build_epoch") +
                Extended(9, 1) + std::string(1, '\x01') + Utf8("description") + Map(0);
        return file;
    }

  private:
    struct Entry {
        std::vector<uint8_t> bytes;
        int bits;
        std::string country;
    };
    static std::string Control(int type, size_t size) {
        return std::string(1, static_cast<char>((type << 5) | static_cast<int>(size)));
    }
    static std::string Extended(int type, size_t size) {
        return std::string(1, static_cast<char>(size)) +
               std::string(1, static_cast<char>(type - 7));
    }
    static std::string Map(size_t pairs) { return Control(7, pairs); }
    static std::string Utf8(const std::string& text) { return Control(2, text.size()) + text; }
    static std::string Uint16(uint16_t v) {
        return Control(5, 2) + std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
    }
    static std::string Uint32(uint32_t v) {
        return Control(6, 4) + std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                                           static_cast<char>(v >> 8), static_cast<char>(v)};
    }
    std::vector<Entry> entries_;
};

TEST(GeoIp, AnswersFromTheDatabaseWhereTheTableIsSilent) {
    testsupport::TempDir dir;
    MmdbWriter writer;
    writer.Add("198.51.100.0/24", "JP");
    writer.Add("203.0.113.0/24", "DE");
    writer.Add("2001:db8:100::/48", "FR");
    testsupport::WriteFile(dir / "country.mmdb", writer.Build());
    testsupport::WriteFile(dir / "table.csv", "203.0.113.64/26,US\n");

    srv::CountryLookup lookup;
    std::string error;
    ASSERT_TRUE(lookup.OpenGeoIp(dir / "country.mmdb", &error)) << error;
    ASSERT_TRUE(lookup.LoadTable(dir / "table.csv", &error)) << error;
    struct Case {
        const char* address;
        const char* country;
    };
    for (const Case& c :
         {Case{"198.51.100.9", "JP"}, Case{"203.0.113.1", "DE"},
          Case{"203.0.113.70", "US"},  // the operator's table comes first
          Case{"2001:db8:100::5", "FR"}, Case{"192.0.2.1", ""}, Case{"2001:db8:200::1", ""}}) {
        EXPECT_EQ(lookup.Lookup(*srv::IpAddress::Parse(c.address)), c.country) << c.address;
    }
}

TEST(GeoIp, AFileThatIsNotADatabaseIsReported) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "junk.mmdb", "not a database");
    srv::CountryLookup lookup;
    std::string error;
    EXPECT_FALSE(lookup.OpenGeoIp(dir / "junk.mmdb", &error));
    EXPECT_NE(error.find("junk.mmdb"), std::string::npos);
    EXPECT_FALSE(lookup.OpenGeoIp(dir / "missing.mmdb", &error));
}

}  // namespace
