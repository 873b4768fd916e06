#include "engine/platform/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include "engine/platform/Files.h"
#include "engine/platform/HostOptions.h"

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

// JSON carried inside a JSON string, and so on: the deepest nesting the mask follows. A quote of
// level k is written with 2^k - 1 backslashes before it.
constexpr int kMaxLevel = 3;

// What reading one character of a level gives besides a character.
constexpr int kEnd = -1;     // the text ends, or the string that carries this level closes
constexpr int kOther = -2;   // a character outside ASCII (or a broken escape): never part of a name

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int Next(std::string_view text, int level, std::size_t& pos);

// The character an escape stands for, its backslash already read at `level`.
int Unescape(std::string_view text, int level, std::size_t& pos) {
    const int c = Next(text, level, pos);
    switch (c) {
        case '"': case '\\': case '/': return c;
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'u': {
            int value = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = Next(text, level, pos);
                if (h == kEnd) return kEnd;
                int digit = h >= '0' && h <= '9' ? h - '0'
                            : h >= 'a' && h <= 'f' ? h - 'a' + 10
                            : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                   : -1;
                if (digit < 0) return kOther;
                value = value * 16 + digit;
            }
            return value < 0x80 ? value : kOther;
        }
        case kEnd: return kEnd;
        default: return kOther;
    }
}

// The next character of the text at `level`: level 0 is the text itself, level k + 1 the content
// of a string of level k, escapes decoded. The string's closing quote ends the level.
int Next(std::string_view text, int level, std::size_t& pos) {
    if (level == 0) return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : kEnd;
    const int c = Next(text, level - 1, pos);
    if (c == kEnd || c == '"') return kEnd;
    if (c == '\\') return Unescape(text, level - 1, pos);
    return c;
}

int Peek(std::string_view text, int level, std::size_t pos) { return Next(text, level, pos); }

void SkipSpaces(std::string_view text, int level, std::size_t& pos) {
    while (IsSpace(Peek(text, level, pos))) Next(text, level, pos);
}

// Reads a string of `level` starting at its opening quote, calling `seen` with each decoded
// character (false from `seen` stops early). False when the text ends first or `seen` stopped.
template <class F>
bool ReadString(std::string_view text, int level, std::size_t& pos, F&& seen) {
    if (Next(text, level, pos) != '"') return false;
    for (;;) {
        int c = Next(text, level, pos);
        if (c == kEnd) return false;
        if (c == '"') return true;
        if (c == '\\') {
            c = Unescape(text, level, pos);
            if (c == kEnd) return false;
        }
        if (!seen(c)) return false;
    }
}

bool SkipString(std::string_view text, int level, std::size_t& pos) {
    return ReadString(text, level, pos, [](int) { return true; });
}

// True when a string of `level` starts at pos and its decoded text is "credential" in any letter
// case (however its characters are written: "cr\u0065dential"); pos is then just past it.
bool IsCredentialName(std::string_view text, int level, std::size_t& pos) {
    std::size_t matched = 0;
    const bool whole = ReadString(text, level, pos, [&](int c) {
        if (matched >= kName.size() || c < 0) return false;
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        return c == kName[matched++];
    });
    return whole && matched == kName.size();
}

// End of the value of `level` that starts at pos; npos when the text ends inside it. A value that
// is not there at all ends where it starts.
std::size_t ValueEnd(std::string_view text, int level, std::size_t pos) {
    const int first = Peek(text, level, pos);
    if (first == '"') return SkipString(text, level, pos) ? pos : std::string_view::npos;
    if (first == '{' || first == '[') {
        int depth = 0;
        for (;;) {
            const int c = Peek(text, level, pos);
            if (c == kEnd) return std::string_view::npos;
            if (c == '"') {
                if (!SkipString(text, level, pos)) return std::string_view::npos;
                continue;
            }
            Next(text, level, pos);
            if (c == '{' || c == '[') ++depth;
            else if ((c == '}' || c == ']') && --depth == 0) return pos;
        }
    }
    // A number, a literal or anything unquoted: up to the next delimiter of its level.
    for (;;) {
        const int c = Peek(text, level, pos);
        if (c == kEnd || c == ',' || c == '}' || c == ']' || IsSpace(c)) return pos;
        Next(text, level, pos);
    }
}

std::size_t BackslashesBefore(std::string_view text, std::size_t pos) {
    std::size_t run = 0;
    while (pos > run && text[pos - run - 1] == '\\') ++run;
    return run;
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
    const std::string name = HostOptions::Get().logFile;
    if (!name.empty()) SetFile(Files::PersistentDataPath() / name);
}

void Log::SetListener(std::function<void(LogLevel, std::string_view)> listener) {
    std::lock_guard lock(gMutex);
    gListener = std::move(listener);
}

std::string Log::MaskCredentials(std::string_view json) {
    const std::size_t n = json.size();
    std::string out;
    std::size_t copied = 0;
    // Every quote may open a member name: at the level its backslashes tell, decode the name and
    // compare, so no way of writing the name escapes the mask and no misread string state hides one.
    for (std::size_t at = json.find('"'); at != std::string_view::npos && copied < n; at = json.find('"', at + 1)) {
        const std::size_t run = BackslashesBefore(json, at);
        if (at - run < copied) continue;
        int level = 0;
        while (level <= kMaxLevel && (std::size_t{1} << level) - 1 != run) ++level;
        if (level > kMaxLevel) continue;
        std::size_t pos = at - run;
        if (!IsCredentialName(json, level, pos)) continue;
        SkipSpaces(json, level, pos);
        if (Next(json, level, pos) != ':') continue;
        SkipSpaces(json, level, pos);
        const std::size_t value = pos;
        if (Peek(json, level, pos) == kEnd) continue;   // cut before the value: nothing to hide
        const std::size_t end = ValueEnd(json, level, pos);
        if (end == value) continue;                        // no value at all
        const std::string quote = std::string(run, '\\') + '"';
        out.append(json.substr(copied, value - copied));
        out += quote + "***" + quote;
        // Cut off inside the value: nothing after the name can be shown.
        copied = end == std::string_view::npos ? n : end;
    }
    if (copied < n) out.append(json.substr(copied));
    return out;
}

} // namespace engine
