#include "server/Options.h"

#include <charconv>

namespace tessaly::server {

const char* USAGE =
    "usage: tessaly-server [options]\n"
    "  --port N            socket link port (default 2345; 0 picks a free port)\n"
    "  --http-port N       HTTP API and content port (default 8080; 0 picks a free port)\n"
    "  --bind ADDR         address to listen on (default 127.0.0.1)\n"
    "  --data DIR          folder of the account database (default ./server-data)\n"
    "  --db URL            keep the accounts in PostgreSQL instead (postgresql://user@host:port/db;\n"
    "                      the password from ~/.pgpass or PGPASSWORD); several servers may share it\n"
    "  --content DIR       content folder written by tessaly-songs --out (default ./songs)\n"
    "  --web DIR           serve the browser build of the game in DIR (./dev web) at /\n"
    "  --country CC        country code the country lookup answers (default IR)\n"
    "  --version N         latest published build number (default 83)\n"
    "  --changes TEXT      change notes of that build\n"
    "  --force             that build is a mandatory update\n"
    "  --video-limit N     rewarded videos per account and hour (default 20)\n"
    "  --frame-timeout MS  close a socket exchange that takes longer (default 15000)\n"
    "  --max-connections N socket connections served at once (default 1024)\n"
    "  --max-per-address N connections of one peer address at once, both links (default 32)\n"
    "  --header-timeout MS close an HTTP peer that has not sent its request headers (default 5000)\n"
    "  --reply-memory MB   memory of file replies in flight, all together (default 64)\n"
    "  --threads N         threads serving both links (default: one per core)\n"
    "  --db-timeout MS     give up a database statement after this long; its request is answered\n"
    "                      -100 at most a second later (default 5000)\n"
    "  --db-threads N      threads running the requests that read the database (default 16)\n"
    "  --help              print this text\n"
    "On start the server prints \"listening socket=<port> http=<port>\" on stdout.\n";

namespace {

bool ToInt(const std::string& text, int& out, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < low || value > high) return false;
    out = value;
    return true;
}

} // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error, bool& help) {
    Options o;
    help = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto number = [&](int& out, int low, int high) {
            std::string v;
            if (!next(v)) return false;
            if (!ToInt(v, out, low, high)) {
                error = a + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
                return false;
            }
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            help = true;
            return std::nullopt;
        } else if (a == "--port") {
            if (!number(o.port, 0, 65535)) return std::nullopt;
        } else if (a == "--http-port") {
            if (!number(o.httpPort, 0, 65535)) return std::nullopt;
        } else if (a == "--bind") {
            if (!next(o.bind)) return std::nullopt;
        } else if (a == "--data") {
            if (!next(v)) return std::nullopt;
            o.data = v;
        } else if (a == "--db") {
            if (!next(o.database)) return std::nullopt;
        } else if (a == "--content") {
            if (!next(v)) return std::nullopt;
            o.content = v;
        } else if (a == "--web") {
            if (!next(v)) return std::nullopt;
            o.web = v;
        } else if (a == "--country") {
            if (!next(o.country)) return std::nullopt;
        } else if (a == "--version") {
            int n = 0;
            if (!number(n, 0, 1 << 30)) return std::nullopt;
            o.version = n;
        } else if (a == "--changes") {
            if (!next(o.changes)) return std::nullopt;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--video-limit") {
            if (!number(o.videoLimit, 0, 1 << 20)) return std::nullopt;
        } else if (a == "--frame-timeout") {
            if (!number(o.frameTimeoutMs, 1, 3600000)) return std::nullopt;
        } else if (a == "--max-connections") {
            if (!number(o.maxConnections, 1, 1 << 20)) return std::nullopt;
        } else if (a == "--max-per-address") {
            if (!number(o.maxPerAddress, 1, 1 << 20)) return std::nullopt;
        } else if (a == "--header-timeout") {
            if (!number(o.headerTimeoutMs, 1, 3600000)) return std::nullopt;
        } else if (a == "--reply-memory") {
            int mb = 0;
            if (!number(mb, 1, 1 << 20)) return std::nullopt;
            o.replyMemory = static_cast<std::size_t>(mb) << 20;
        } else if (a == "--threads") {
            if (!number(o.threads, 0, 1024)) return std::nullopt;
        } else if (a == "--db-timeout") {
            if (!number(o.databaseTimeoutMs, 1, 3600000)) return std::nullopt;
        } else if (a == "--db-threads") {
            if (!number(o.databaseThreads, 1, 1024)) return std::nullopt;
        } else {
            error = "unknown option: " + a;
            return std::nullopt;
        }
    }
    return o;
}

} // namespace tessaly::server
