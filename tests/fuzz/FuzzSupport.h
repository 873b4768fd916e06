// Small helpers shared by the fuzz targets.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "engine/platform/Log.h"

namespace tessaly::fuzz {

// A property does not hold: libFuzzer saves the input and stops.
[[noreturn]] inline void Fail() { __builtin_trap(); }
inline void Check(bool holds) {
    if (!holds) Fail();
}

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Only errors reach the log (run.sh keeps them out of the run's output).
struct QuietLog {
    QuietLog() { engine::Log::SetMinLevel(engine::LogLevel::Error); }
};

// A fresh folder for the whole run, under the temporary folder; removed at exit.
inline std::filesystem::path RunFolder(const char* name) {
    static std::filesystem::path dir = [&] {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

} // namespace tessaly::fuzz
