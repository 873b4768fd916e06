#pragma once
#include <cstdint>
#include <tuple>

#include "game/net/JsonFields.h"

namespace tessaly {

// One entry of a note chart: a note at `time` ms from the start of the song, in lane `column`.
// `elapsed` is the travel time of a held note's stretched tile, 0 for an ordinary note.
struct TimeStamp {
    int64_t time = 0;
    int64_t elapsed = 0;
    bool LastTile = false;   // carried from the chart; the game does not act on it
    int32_t column = 0;

    static constexpr auto Members() {
        return std::tuple{Field{"time", &TimeStamp::time}, Field{"elapsed", &TimeStamp::elapsed},
                          Field{"LastTile", &TimeStamp::LastTile}, Field{"column", &TimeStamp::column}};
    }
};

} // namespace tessaly
