#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "game/net/JsonFields.h"

namespace tessaly {

// The latest published version, in a reply to the update check.
struct UpdateInfoClass {
    std::int32_t version = 0;               // compared with the build number
    std::optional<std::string> changes;     // change notes shown to the player
    bool isForce = false;                   // the update is mandatory

    bool operator==(const UpdateInfoClass&) const = default;

    static constexpr auto Members() {
        using T = UpdateInfoClass;
        return std::tuple{Field{"version", &T::version}, Field{"changes", &T::changes}, Field{"isForce", &T::isForce}};
    }
};

} // namespace tessaly
