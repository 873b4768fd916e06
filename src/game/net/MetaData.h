#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "game/net/JsonFields.h"

namespace tessaly {

// A song's description in the catalog.
struct MetaData {
    std::optional<std::string> name;    // artist; the key of the unlock list
    std::optional<std::string> title;
    std::int32_t currency = 0;          // how the song is unlocked: 1 free, 2 and 5 coins, 3 diamonds, 4 video
    std::int32_t valueCurrency = 0;     // price in that currency
    std::int32_t timearrive = 0;        // easy chart: spawn lead, ms
    std::int32_t count = 0;             // easy chart: notes
    std::int32_t speed = 0;             // easy chart: tile travel time, ms
    std::int32_t countB = 0;            // hard chart: notes
    std::int32_t timeArriveB = 0;       // hard chart: spawn lead, ms
    std::int32_t speedB = 0;            // hard chart: tile travel time, ms
    bool UnLock = false;

    bool operator==(const MetaData&) const = default;

    static constexpr auto Members() {
        using T = MetaData;
        return std::tuple{Field{"name", &T::name}, Field{"title", &T::title}, Field{"currency", &T::currency},
                          Field{"valueCurrency", &T::valueCurrency}, Field{"timearrive", &T::timearrive},
                          Field{"count", &T::count}, Field{"speed", &T::speed}, Field{"countB", &T::countB},
                          Field{"timeArriveB", &T::timeArriveB}, Field{"speedB", &T::speedB},
                          Field{"UnLock", &T::UnLock}};
    }
};

} // namespace tessaly
