// Feeds arbitrary text to the envelope reader and every other JsonHelper reader: unreadable text
// gives null (or JsonError where the caller decides), never a crash; what reads back writes again
// and reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/platform/Log.h"
#include "game/net/Asset.h"
#include "game/net/DataClass.h"
#include "game/net/IpApiData.h"
#include "game/net/JsonHelper.h"

namespace {
struct Quiet {
    Quiet() { engine::Log::SetMinLevel(engine::LogLevel::Error); }
} quiet;

template <class F>
void MayThrow(F&& f) {
    try {
        f();
    } catch (const tessaly::JsonError&) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tessaly::JsonHelper;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const tessaly::Bytes bytes(data, data + size);

    std::optional<tessaly::DataClass> envelope = JsonHelper::GetObject<tessaly::DataClass>(text);
    if (envelope) {
        std::optional<std::string> again = JsonHelper::GetString(*envelope);
        if (!again) __builtin_trap();   // whatever was read can be written
        std::optional<tessaly::DataClass> reread = JsonHelper::GetObject<tessaly::DataClass>(*again);
        if (!reread || JsonHelper::GetString(*reread) != again) __builtin_trap();
    }
    (void)JsonHelper::GetObject<tessaly::IpApiData>(text);
    (void)JsonHelper::GetArr(text);
    (void)JsonHelper::GetSet<std::string>(text);
    MayThrow([&] { (void)JsonHelper::GetList<tessaly::Asset>(text); });
    MayThrow([&] { (void)JsonHelper::GetObject<tessaly::DataClass>(&bytes); });
    MayThrow([&] { (void)JsonHelper::GetSet<std::string>(&bytes); });
    return 0;
}
