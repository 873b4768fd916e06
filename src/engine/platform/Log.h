#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

// The engine log: every line goes to stderr and, once a file is set, to the log file in the data
// folder. Safe from any thread.
class Log {
public:
    static void Write(LogLevel level, std::string_view message);
    static void Debug(std::string_view m) { Write(LogLevel::Debug, m); }
    static void Info(std::string_view m) { Write(LogLevel::Info, m); }
    static void Warning(std::string_view m) { Write(LogLevel::Warning, m); }
    static void Error(std::string_view m) { Write(LogLevel::Error, m); }

    static void SetMinLevel(LogLevel level);
    static void SetFile(const std::filesystem::path& file);   // appends; empty path closes
    // Tests: sees every line written (after masking by the caller); null removes it.
    static void SetListener(std::function<void(LogLevel, std::string_view)> listener);

    // Replaces the value of every "credential" member of a JSON text with "***", so request and
    // reply JSON can be logged. Works on any text, valid JSON or not.
    static std::string MaskCredentials(std::string_view json);
};

} // namespace engine
