#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

// The engine log: every line goes to stderr and, once a file is set, to the log file in the data
// folder. Safe from any thread; lines from different threads never interleave.
class Log {
public:
    // Every line passes through MaskCredentials before it goes anywhere, as a safety net for the
    // callers that mask request JSON themselves.
    static void Write(LogLevel level, std::string_view message);
    static void Debug(std::string_view m) { Write(LogLevel::Debug, m); }
    static void Info(std::string_view m) { Write(LogLevel::Info, m); }
    static void Warning(std::string_view m) { Write(LogLevel::Warning, m); }
    static void Error(std::string_view m) { Write(LogLevel::Error, m); }

    static void SetMinLevel(LogLevel level);
    static void SetFile(const std::filesystem::path& file);   // appends; empty path closes
    // Appends to the host options' log file in the persistent data folder
    // (Files::PersistentDataPath); without a log file named, writes none.
    static void UseDataFolderFile();
    // Tests: sees every line written (after masking), whatever the minimum level; null removes it.
    // Called under the log's lock: the listener must not log.
    static void SetListener(std::function<void(LogLevel, std::string_view)> listener);

    // Replaces the value of every "credential" member of a JSON text (the value a string, number,
    // literal, object or array) with "***", so request and reply JSON can be logged. Names are
    // compared as a JSON reader decodes them: in any letter case, however their characters are
    // written ("cr\u0065dential"). Also finds members of JSON carried escaped inside a JSON string
    // (three levels down). Works on any text, valid JSON or not: every quote is tried as the start
    // of a name, and a value cut off by the end of the text is masked to the end.
    static std::string MaskCredentials(std::string_view json);
};

} // namespace engine
