#include "game/content/NoteChartCheck.h"

#include <cstdint>
#include <exception>
#include <tuple>

#include "game/net/JsonHelper.h"

namespace tessaly {

namespace {

// The members of one chart entry as the game page reads them.
struct ChartEntry {
    std::int64_t time = 0;
    std::int64_t elapsed = 0;
    bool LastTile = false;
    std::int32_t column = 0;

    static constexpr auto Members() {
        return std::tuple{Field{"time", &ChartEntry::time}, Field{"elapsed", &ChartEntry::elapsed},
                          Field{"LastTile", &ChartEntry::LastTile}, Field{"column", &ChartEntry::column}};
    }
};

} // namespace

bool NoteChartCheck::IsChart(std::string_view text, std::string* why) {
    std::string reason;
    try {
        auto list = JsonHelper::GetList<ChartEntry>(std::string(text));
        if (!list) reason = "the chart is empty";
        else if (list->empty()) reason = "the chart holds no entries";
    } catch (const std::exception& e) {
        reason = std::string("the chart does not read: ") + e.what();
    }
    if (why) *why = reason;
    return reason.empty();
}

} // namespace tessaly
