#include "server/country_lookup.h"

#include <maxminddb.h>
#include <netinet/in.h>

#include <cstring>

namespace srv {

CountryLookup::CountryLookup() = default;

CountryLookup::~CountryLookup() {
    if (geoip_) {
        MMDB_close(geoip_.get());
    }
}

bool CountryLookup::LoadTable(const std::string& path, std::string* error) {
    return table_.LoadCsv(path, error);
}

bool CountryLookup::OpenGeoIp(const std::string& path, std::string* error) {
    auto db = std::make_unique<MMDB_s>();
    const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, db.get());
    if (status != MMDB_SUCCESS) {
        *error = "cannot open GeoIP database " + path + ": " + MMDB_strerror(status);
        return false;
    }
    geoip_ = std::move(db);
    return true;
}

std::string CountryLookup::Lookup(const IpAddress& address) const {
    std::string code = table_.Lookup(address);
    if (code.empty() && geoip_) {
        code = LookupGeoIp(address);
    }
    return code;
}

std::string CountryLookup::LookupGeoIp(const IpAddress& address) const {
    sockaddr_storage storage{};
    if (address.IsV4Mapped()) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        std::memcpy(&v4->sin_addr, &address.bytes[12], 4);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        std::memcpy(&v6->sin6_addr, address.bytes.data(), 16);
    }
    int status = MMDB_SUCCESS;
    MMDB_lookup_result_s result =
        MMDB_lookup_sockaddr(geoip_.get(), reinterpret_cast<sockaddr*>(&storage), &status);
    if (status != MMDB_SUCCESS || !result.found_entry) {
        return "";
    }
    MMDB_entry_data_s data{};
    // Country databases carry "country"; some free ones only "registered_country".
    for (const char* field : {"country", "registered_country"}) {
        if (MMDB_get_value(&result.entry, &data, field, "iso_code", nullptr) == MMDB_SUCCESS &&
            data.has_data && data.type == MMDB_DATA_TYPE_UTF8_STRING) {
            std::string code(data.utf8_string, data.data_size);
            if (IsCountryCode(code)) {
                return code;
            }
        }
    }
    return "";
}

}  // namespace srv
