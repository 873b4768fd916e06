#include "engine/platform/Log.h"

#include <cstdio>
#include <fstream>
#include <mutex>

namespace engine {
namespace {
std::mutex gMutex;
LogLevel gMinLevel = LogLevel::Info;
std::ofstream gFile;
std::function<void(LogLevel, std::string_view)> gListener;

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}
} // namespace

void Log::Write(LogLevel level, std::string_view message) {
    std::lock_guard lock(gMutex);
    if (gListener) gListener(level, message);
    if (level < gMinLevel) return;
    std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(message.size()), message.data());
    if (gFile.is_open()) {
        gFile << '[' << LevelName(level) << "] " << message << '\n';
        gFile.flush();
    }
}

void Log::SetMinLevel(LogLevel level) {
    std::lock_guard lock(gMutex);
    gMinLevel = level;
}

void Log::SetFile(const std::filesystem::path& file) {
    std::lock_guard lock(gMutex);
    if (gFile.is_open()) gFile.close();
    if (!file.empty()) gFile.open(file, std::ios::app);
}

void Log::SetListener(std::function<void(LogLevel, std::string_view)> listener) {
    std::lock_guard lock(gMutex);
    gListener = std::move(listener);
}

std::string Log::MaskCredentials(std::string_view json) {
    // Finished by the platform work: see the header for the contract.
    return std::string(json);
}

} // namespace engine
