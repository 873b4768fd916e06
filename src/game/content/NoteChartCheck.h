#pragma once
#include <string>
#include <string_view>

namespace tessaly {

// Whether a text is a note chart the game page can play: a JSON array of at least one note record
// (time, elapsed, LastTile, column), read as the game's chart reader reads it. The preparation
// screen keeps no chart that fails this.
struct NoteChartCheck {
    static bool IsChart(std::string_view text, std::string* why = nullptr);
};

} // namespace tessaly
