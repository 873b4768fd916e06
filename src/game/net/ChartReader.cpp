#include "game/net/ChartReader.h"

#include <exception>

#include "game/net/JsonHelper.h"

namespace tessaly {

ChartResult ChartReader::Read(std::string_view text) {
    ChartResult result;
    try {
        auto list = JsonHelper::GetList<TimeStamp>(std::string(text));
        if (!list) {
            result.error = "the chart is empty";
        } else if (list->empty()) {
            result.error = "the chart holds no entries";
        } else {
            result.entries = std::move(*list);
        }
    } catch (const std::exception& e) {
        result.error = std::string("the chart does not read: ") + e.what();
    }
    return result;
}

} // namespace tessaly
