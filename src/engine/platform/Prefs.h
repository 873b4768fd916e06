#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// The key/value preference store: integer and text values, one row per key, on SQLite (WAL).
// Every write goes to disk before it returns, so an acknowledged write survives a kill at any
// moment. A damaged database is moved aside with a log line and the store starts empty.
// Main thread only.
class Prefs {
public:
    // Opens "prefs.sqlite" in the persistent data folder on first use, or the given file.
    static bool Open(const std::filesystem::path& file);
    static void Close();

    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetInt(std::string_view key, int value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
};

} // namespace engine
