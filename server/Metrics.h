#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace tessaly::server {

// What the operators' GET /metrics shows, in the Prometheus text format: requests answered by link,
// request code and response, their latency (from the whole request read to its reply ready) as
// histograms, connections refused or closed by cause, and what the server adds at render time (open
// connections, database errors). Safe to use from any thread.
class Metrics {
public:
    enum class Link { Socket, Http };
    // Upper bounds of the latency buckets, in seconds.
    static constexpr std::array<double, 14> BUCKETS = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                       0.1,    0.25,  0.5,    1,     2.5,   5,     10};
    // Why a connection or request was turned away; each shows as a `cause` label, also at zero.
    static constexpr const char* CAUSES[] = {"connection_limit", "address_limit", "reply_memory",
                                             "timeout",          "bad_frame",     "bad_http"};

    // `code` must be one of a fixed set of texts (a request code the server knows, or a name such as
    // "song"): labels never carry what a peer sent.
    void Request(Link link, const char* code, int response, double seconds);
    void Refused(const char* cause);

    // The whole page; `extra` is text in the same format appended at the end.
    std::string Text(const std::string& extra) const;

private:
    struct Histogram {
        std::array<std::uint64_t, BUCKETS.size()> counts{};   // not cumulative; summed when shown
        std::uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex _mutex;   // guards everything below
    std::map<std::tuple<Link, std::string, int>, std::uint64_t> _requests;
    std::map<std::pair<Link, std::string>, Histogram> _latency;
    std::map<std::string, std::uint64_t> _refusals;
};

} // namespace tessaly::server
