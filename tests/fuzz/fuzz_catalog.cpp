// Feeds arbitrary text to the catalog reader, as the catalog reply's list and as the reply that
// carries it: unreadable text is a JsonError or null, never a crash; a catalog that reads writes
// again and reads back equal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "game/net/Asset.h"
#include "game/net/DataClass.h"
#include "game/net/JsonHelper.h"

namespace {
tessaly::fuzz::QuietLog quiet;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    using fuzz::Check;
    const std::string text(fuzz::Text(data, size));
    std::optional<std::vector<Asset>> catalog;
    try {
        catalog = JsonHelper::GetList<Asset>(text);
    } catch (const JsonError&) {
        return 0;
    }
    if (!catalog) return 0;
    std::optional<std::string> written = JsonHelper::GetString(*catalog);
    if (!written) return 0;   // text that is not UTF-8 reads but cannot be written
    std::optional<std::vector<Asset>> reread = JsonHelper::GetList<Asset>(*written);
    Check(reread && *reread == *catalog);
    // The same list inside a reply envelope (the reader takes a NUL byte for the end of the text,
    // so only where there is none is the list still whole inside the reply).
    if (text.find('\0') != std::string::npos) return 0;
    std::optional<DataClass> reply = JsonHelper::GetObject<DataClass>("{\"response\":100,\"assets\":" + text + "}");
    Check(reply && reply->assets && *reply->assets == *catalog);
    return 0;
}
