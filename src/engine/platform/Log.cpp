#include "engine/platform/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include "engine/platform/Files.h"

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

// Local wall-clock time with milliseconds, for the log file.
std::string TimeStamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(ms));
    return text;
}

constexpr std::string_view kName = "credential";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t BackslashesBefore(std::string_view text, std::size_t pos, std::size_t floor = 0) {
    std::size_t run = 0;
    while (pos > floor + run && text[pos - run - 1] == '\\') ++run;
    return run;
}

// End (one past the closing quote) of a string value whose content starts at `from`, where the
// quotes of this level are written with `escapes` backslashes before them: 0 in plain JSON, 1 for
// JSON carried inside a JSON string. npos when the text ends first or the nesting is deeper.
std::size_t StringValueEnd(std::string_view text, std::size_t from, std::size_t escapes) {
    if (escapes > 1) return std::string_view::npos;
    for (std::size_t j = from; j < text.size(); ++j) {
        if (text[j] != '"') continue;
        std::size_t run = BackslashesBefore(text, j, from);
        // Plain: an even run is escaped backslashes, so the quote closes. One level down, the
        // closing quote is 1 backslash (plus escaped backslashes, 4 each); 3 is an escaped quote.
        if (escapes == 0 ? run % 2 == 0 : run % 4 == 1) return j + 1;
    }
    return std::string_view::npos;
}

// End of an object or array value starting at `from` (plain JSON only).
std::size_t NestedValueEnd(std::string_view text, std::size_t from, std::size_t escapes) {
    if (escapes > 0) return std::string_view::npos;
    int depth = 0;
    bool inString = false;
    for (std::size_t j = from; j < text.size(); ++j) {
        char c = text[j];
        if (inString) {
            if (c == '\\') ++j;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return j + 1;
        }
    }
    return std::string_view::npos;
}

// A number, literal or anything unquoted: up to the next delimiter of its level.
std::size_t ScalarValueEnd(std::string_view text, std::size_t from, std::size_t escapes) {
    std::size_t j = from;
    while (j < text.size()) {
        char c = text[j];
        if (c == ',' || c == '}' || c == ']' || IsSpace(c) || (escapes > 0 && c == '\\')) break;
        ++j;
    }
    return j;
}
} // namespace

void Log::Write(LogLevel level, std::string_view message) {
    std::string line = MaskCredentials(message);
    std::lock_guard lock(gMutex);
    if (gListener) gListener(level, line);
    if (level < gMinLevel) return;
    std::fprintf(stderr, "[%s] %s\n", LevelName(level), line.c_str());
    if (gFile.is_open()) {
        gFile << TimeStamp() << " [" << LevelName(level) << "] " << line << '\n';
        gFile.flush();
    }
}

void Log::SetMinLevel(LogLevel level) {
    std::lock_guard lock(gMutex);
    gMinLevel = level;
}

void Log::SetFile(const std::filesystem::path& file) {
    bool failed = false;
    {
        std::lock_guard lock(gMutex);
        if (gFile.is_open()) gFile.close();
        if (!file.empty()) {
            gFile.clear();
            gFile.open(file, std::ios::app | std::ios::binary);
            failed = !gFile.is_open();
        }
    }
    if (failed) Error("cannot open the log file " + file.string());
}

void Log::UseDataFolderFile() {
    SetFile(Files::PersistentDataPath() / "tessaly.log");
}

void Log::SetListener(std::function<void(LogLevel, std::string_view)> listener) {
    std::lock_guard lock(gMutex);
    gListener = std::move(listener);
}

std::string Log::MaskCredentials(std::string_view json) {
    std::string lower(json);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::size_t n = json.size();
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = lower.find(kName); at != std::string::npos; at = lower.find(kName, at + 1)) {
        // A member name: the quote before it (escaped or not) repeated after it, then a colon.
        if (at < copied || at == 0 || json[at - 1] != '"') continue;
        const std::size_t escapes = BackslashesBefore(json, at - 1);
        const std::string quote = std::string(escapes, '\\') + '"';
        std::size_t j = at + kName.size();
        if (json.substr(j, quote.size()) != quote) continue;
        j += quote.size();
        while (j < n && IsSpace(json[j])) ++j;
        if (j >= n || json[j] != ':') continue;
        ++j;
        while (j < n && IsSpace(json[j])) ++j;
        if (j >= n) break;

        const std::size_t value = j;
        std::size_t end;
        if (json.substr(value, quote.size()) == quote) {
            end = StringValueEnd(json, value + quote.size(), escapes);
        } else if (json[value] == '{' || json[value] == '[') {
            end = NestedValueEnd(json, value, escapes);
        } else {
            end = ScalarValueEnd(json, value, escapes);
            if (end == value) continue;   // no value at all
        }
        out.append(json.substr(copied, value - copied));
        out += quote + "***" + quote;
        if (end == std::string_view::npos) {
            // Cut off (or too deeply escaped to follow): nothing after the name can be shown.
            copied = n;
            break;
        }
        copied = end;
    }
    out.append(json.substr(copied));
    return out;
}

} // namespace engine
