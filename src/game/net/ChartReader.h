#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "game/net/TimeStamp.h"

namespace tessaly {

// A note chart read with JsonHelper::GetList<TimeStamp>: member keys match whatever their letter
// case, unknown keys are skipped, missing keys leave 0 or false. The game reads entry 0 at once,
// so empty, missing or unreadable text is reported as an error rather than thrown.
struct ChartResult {
    std::vector<TimeStamp> entries;
    std::string error;   // empty when the text read as a chart with at least one entry
    bool ok() const { return error.empty(); }
};

class ChartReader {
public:
    static ChartResult Read(std::string_view text);
};

} // namespace tessaly
