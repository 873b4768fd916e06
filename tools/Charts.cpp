#include "tools/Charts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaly::songs {

// How long a tile holds its lane, in ms of the song: tiles fall at 1.25 play heights per travel
// time, a standard tile is a quarter of the play height, and a held note's tile is as long as its
// travel time beyond the standard one. A twentieth of the travel time is kept free after it, so
// two tiles of a lane never touch.
std::int64_t LaneHold(std::int64_t elapsed, int travelMs) {
    const double tile = elapsed > 0 ? elapsed - 0.8 * travelMs : 0.2 * travelMs;
    return static_cast<std::int64_t>(std::ceil(tile + 0.05 * travelMs));
}

std::vector<ChartEntry> MakeChart(const std::vector<Note>& notes, int travelMs) {
    std::vector<ChartEntry> chart;
    chart.reserve(notes.size());
    std::array<std::int64_t, 4> freeAt{};   // when each lane's last tile has passed
    int lane = 1;
    int previousPitch = notes.empty() ? 0 : notes.front().pitch;
    for (const Note& n : notes) {
        int rise = n.pitch - previousPitch;
        int move = rise == 0 ? 0 : std::clamp(rise / 3, -2, 2);
        if (move == 0 && rise != 0) move = rise > 0 ? 1 : -1;
        const int wanted = std::clamp(lane + move, 0, 3);
        // The lane the contour asks for, or the nearest free one (on the side the melody moves
        // to first); when every lane is taken, the one that frees first.
        lane = wanted;
        if (freeAt[lane] > n.time) {
            const int side = move < 0 ? -1 : 1;
            int best = -1;
            for (int step = 1; step < 4 && best < 0; ++step)
                for (int candidate : {wanted + side * step, wanted - side * step})
                    if (best < 0 && candidate >= 0 && candidate < 4 && freeAt[candidate] <= n.time) best = candidate;
            if (best < 0) best = static_cast<int>(std::min_element(freeAt.begin(), freeAt.end()) - freeAt.begin());
            lane = best;
        }
        previousPitch = n.pitch;
        const std::int64_t elapsed = n.duration > travelMs ? n.duration : 0;
        freeAt[lane] = n.time + LaneHold(elapsed, travelMs);
        chart.push_back({n.time, elapsed, lane});
    }
    return chart;
}

std::vector<ChartEntry> EasyChart(const Score& score, int travelMs) {
    std::vector<Note> main;
    for (const Note& n : score.melody)
        if (!n.ornament) main.push_back(n);
    return MakeChart(main, travelMs);
}

std::vector<ChartEntry> HardChart(const Score& score, int travelMs) { return MakeChart(score.melody, travelMs); }

std::string ChartText(const std::vector<ChartEntry>& chart) {
    std::string out = "[";
    for (std::size_t i = 0; i < chart.size(); ++i) {
        if (i) out += ',';
        out += "{\"time\":" + std::to_string(chart[i].time) + ",\"elapsed\":" + std::to_string(chart[i].elapsed) +
               ",\"column\":" + std::to_string(chart[i].column) + "}";
    }
    out += "]";
    return out;
}

} // namespace tessaly::songs
