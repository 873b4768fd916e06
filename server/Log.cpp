/*
 * Builds one text record per event and writes it to stderr. Both Log overloads go through
 * LogRecord, which passes the level, the message and every field value through Value; Value masks
 * first and quotes afterwards. Write then adds the UTC stamp and prints under a mutex shared by
 * all threads.
 */
#include "server/Log.h"
#include "server/Text.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace tessaly::server {

namespace {

// Runs of 64 or more hex digits replaced, whatever surrounds them.
std::string Masked(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j]))) ++j;
        // The whole run becomes one mark, so 70 digits leave nothing behind, while a run of 63 is
        // copied unchanged.
        if (j - i >= 64) {
            out += "[credential]";
            i = j;
        } else if (j > i) {
            out.append(text.substr(i, j - i));
            i = j;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// A value as it stands when it is one plain word, else quoted with \" \\ \n and \xNN escapes.
std::string Value(std::string_view raw) {
    std::string text = Masked(raw);
    // An empty value counts as not plain and comes out as "", so its key still has a visible
    // value.
    bool plain = !text.empty();
    // Read as unsigned, bytes from 0x80 up stay above the space, so UTF-8 text alone does not
    // force quotes.
    for (unsigned char c : text)
        if (c <= ' ' || c == '"' || c == '\\' || c == '=' || c == 0x7f) plain = false;
    if (plain) return text;
    std::string out = "\"";
    AppendEscaped(out, text);
    return out + "\"";
}

void Write(const std::string& record) {
    static std::mutex mutex;
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "time=%s %s\n", stamp, record.c_str());
}

} // namespace

std::string LogRecord(std::string_view level, std::string_view message,
                      std::initializer_list<std::pair<std::string_view, std::string>> fields) {
    std::string record = "level=" + Value(level) + " msg=" + Value(message);
    // Keys are written unescaped, so callers must pass plain words without spaces or '='.
    for (const auto& [key, value] : fields) record += " " + std::string(key) + "=" + Value(value);
    return record;
}

void Log(std::string_view line) { Write(LogRecord("info", line, {})); }

void Log(std::string_view level, std::string_view message,
         std::initializer_list<std::pair<std::string_view, std::string>> fields) {
    Write(LogRecord(level, message, fields));
}

} // namespace tessaly::server
