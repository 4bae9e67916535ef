#pragma once

#include <memory>
#include <string>

#include "server/country_table.h"
#include "server/ip_address.h"

struct MMDB_s;

namespace srv {

// Where a connection's country comes from: the operator's own table first (it can
// correct or add ranges), then a MaxMind DB country database when one is given.
class CountryLookup {
  public:
    CountryLookup();
    ~CountryLookup();
    CountryLookup(const CountryLookup&) = delete;
    CountryLookup& operator=(const CountryLookup&) = delete;

    bool LoadTable(const std::string& path, std::string* error);
    bool OpenGeoIp(const std::string& path, std::string* error);

    // Two capital letters, or an empty string when neither source knows.
    std::string Lookup(const IpAddress& address) const;

    CountryTable& Table() { return table_; }

  private:
    std::string LookupGeoIp(const IpAddress& address) const;

    CountryTable table_;
    std::unique_ptr<MMDB_s> geoip_;
};

}  // namespace srv
