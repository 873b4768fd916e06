#pragma once
#include <optional>
#include <string>

#include "game/net/JsonFields.h"

namespace tessaly {

// Advertising details for the server's use; the client neither fills nor reads them.
struct AdData {
    std::optional<std::string> provider;
    std::optional<std::string> id;
    bool availability = false;

    bool operator==(const AdData&) const = default;

    static constexpr auto Members() {
        using T = AdData;
        return std::tuple{Field{"provider", &T::provider}, Field{"id", &T::id}, Field{"availability", &T::availability}};
    }
};

} // namespace tessaly
