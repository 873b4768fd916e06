#pragma once
#include <optional>
#include <string>

#include "game/net/FileClass.h"
#include "game/net/MetaData.h"

namespace tessaly {

// One catalog entry (a song). `name` is its id, a positive decimal number in text form; `type` is
// "Music" for songs.
struct Asset : FileClass {
    std::optional<MetaData> metaData;
    std::optional<std::string> permission;
    std::optional<std::string> format;   // audio file format, "mp3"
    float price = 0;
    bool owned = false;

    bool operator==(const Asset&) const = default;

    static constexpr auto Members() {
        using T = Asset;
        return std::tuple_cat(FileClass::Members(),
                              std::tuple{Field{"metaData", &T::metaData}, Field{"permission", &T::permission},
                                         Field{"format", &T::format}, Field{"price", &T::price},
                                         Field{"owned", &T::owned}});
    }
};

} // namespace tessaly
