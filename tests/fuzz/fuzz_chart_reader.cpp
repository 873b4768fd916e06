// Feeds arbitrary text to the chart reader: a chart reads with at least one entry or gives a
// reason, never a crash; what reads writes again and reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "game/net/ChartReader.h"
#include "game/net/JsonHelper.h"

namespace {
tessaly::fuzz::QuietLog quiet;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    using fuzz::Check;
    ChartResult chart = ChartReader::Read(fuzz::Text(data, size));
    Check(chart.ok() != chart.entries.empty());
    if (!chart.ok()) return 0;
    std::optional<std::string> text = JsonHelper::GetString(chart.entries);
    Check(text.has_value());
    ChartResult again = ChartReader::Read(*text);
    Check(again.ok() && JsonHelper::GetString(again.entries) == text);
    return 0;
}
