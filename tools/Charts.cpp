#include "tools/Charts.h"

#include <algorithm>

namespace tessaly::songs {

std::vector<ChartEntry> MakeChart(const std::vector<Note>& notes, int travelMs) {
    std::vector<ChartEntry> chart;
    chart.reserve(notes.size());
    int lane = 1;
    int previousPitch = notes.empty() ? 0 : notes.front().pitch;
    for (const Note& n : notes) {
        int rise = n.pitch - previousPitch;
        int move = rise == 0 ? 0 : std::clamp(rise / 3, -2, 2);
        if (move == 0 && rise != 0) move = rise > 0 ? 1 : -1;
        lane = std::clamp(lane + move, 0, 3);
        previousPitch = n.pitch;
        chart.push_back({n.time, n.duration > travelMs ? n.duration : 0, lane});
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
