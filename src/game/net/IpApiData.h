#pragma once
#include <optional>
#include <string>

#include "game/net/JsonFields.h"

namespace tessaly {

// The country-lookup service's reply; its other members are ignored.
struct IpApiData {
    std::optional<std::string> countryCode;   // two-letter country code

    bool operator==(const IpApiData&) const = default;

    static constexpr auto Members() { return std::tuple{Field{"countryCode", &IpApiData::countryCode}}; }
};

} // namespace tessaly
