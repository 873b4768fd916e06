#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tessaly::server {

// Everything an operator can set on the command line. The defaults run a local server for ./dev.
struct Options {
    std::string bind = "127.0.0.1";
    int port = 2345;                    // socket link; 0 picks a free port
    int httpPort = 8080;                // HTTP API and content; 0 picks a free port
    std::filesystem::path data = "server-data";   // SQLite database folder
    std::string database;               // "postgresql://...": accounts there instead of under `data`
    std::filesystem::path content = "songs";      // content folder (tessaly-songs --out)
    std::filesystem::path web;          // the browser build served at / (empty: none)
    std::string country = "IR";         // answer of the country lookup
    std::int32_t version = 83;          // latest published build number
    std::string changes;                // change notes of that build
    bool force = false;                 // that build is a mandatory update
    int videoLimit = 20;                // rewarded videos per account and hour
    int frameTimeoutMs = 15000;         // a socket exchange that takes longer is closed
    int maxConnections = 1024;          // socket connections served at once; more are refused
    int maxPerAddress = 32;             // connections of one peer address at once, both links together
    int headerTimeoutMs = 5000;         // an HTTP peer that has not sent its request headers by then is closed
    std::size_t replyMemory = 64u << 20;   // bytes that replies sent piece by piece hold, all together
    int threads = 0;                    // threads serving both links; 0 = one per core
    int databaseTimeoutMs = 5000;       // a database statement that takes longer is given up
    int databaseThreads = 16;           // threads that run requests reading the database
};

// Parses the command line. Returns nullopt and fills `error` on a bad option; `help` is set when
// the usage text was asked for.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error, bool& help);

extern const char* USAGE;

} // namespace tessaly::server
