/*
 * Counts answered requests and refusals in maps keyed by their labels, and renders them as one
 * text page. Request updates the counter and the latency histogram under one lock, and Text holds
 * that same lock while it reads, so a page never shows a request in one and not the other.
 */
#include "server/Metrics.h"

#include <cstdio>

namespace tessaly::server {

namespace {

const char* LinkName(Metrics::Link link) { return link == Metrics::Link::Socket ? "socket" : "http"; }

// Nine significant digits without trailing zeros: 0.0005 stays "0.0005" and 10.0 becomes "10".
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

} // namespace

void Metrics::Request(Link link, const char* code, int response, double seconds) {
    std::lock_guard lock(_mutex);
    ++_requests[{link, code, response}];
    // The response is not part of this key, so answers 200 and 400 to one code share a histogram.
    Histogram& h = _latency[{link, code}];
    std::size_t i = 0;
    while (i < BUCKETS.size() && seconds > BUCKETS[i]) ++i;
    // Bounds are inclusive: exactly 0.005 s goes into the 0.005 bucket. A time over 10 s fits no
    // bucket and shows only in count and sum.
    if (i < BUCKETS.size()) ++h.counts[i];
    ++h.count;
    h.sum += seconds;
}

void Metrics::Refused(const char* cause) {
    std::lock_guard lock(_mutex);
    // Text walks CAUSES, so a new cause must be listed there to appear on the page.
    ++_refusals[cause];
}

std::string Metrics::Text(const std::string& extra) const {
    std::string out;
    std::lock_guard lock(_mutex);
    out += "# HELP tessaly_requests_total Requests answered, by link, request code and response.\n"
           "# TYPE tessaly_requests_total counter\n";
    for (const auto& [key, n] : _requests)
        out += "tessaly_requests_total{link=\"" + std::string(LinkName(std::get<0>(key))) + "\",code=\"" +
               std::get<1>(key) + "\",response=\"" + std::to_string(std::get<2>(key)) + "\"} " + std::to_string(n) + "\n";
    out += "# HELP tessaly_request_duration_seconds Time from a whole request read to its reply ready.\n"
           "# TYPE tessaly_request_duration_seconds histogram\n";
    for (const auto& [key, h] : _latency) {
        std::string labels = "link=\"" + std::string(LinkName(key.first)) + "\",code=\"" + key.second + "\"";
        // Each bucket line includes the ones below it: counts of 2, 0, 3 are shown as 2, 2, 5.
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < BUCKETS.size(); ++i) {
            cumulative += h.counts[i];
            out += "tessaly_request_duration_seconds_bucket{" + labels + ",le=\"" + Number(BUCKETS[i]) + "\"} " +
                   std::to_string(cumulative) + "\n";
        }
        out += "tessaly_request_duration_seconds_bucket{" + labels + ",le=\"+Inf\"} " + std::to_string(h.count) + "\n";
        out += "tessaly_request_duration_seconds_sum{" + labels + "} " + Number(h.sum) + "\n";
        out += "tessaly_request_duration_seconds_count{" + labels + "} " + std::to_string(h.count) + "\n";
    }
    out += "# HELP tessaly_refusals_total Connections or requests turned away, by cause.\n"
           "# TYPE tessaly_refusals_total counter\n";
    for (const char* cause : CAUSES) {
        auto it = _refusals.find(cause);
        out += "tessaly_refusals_total{cause=\"" + std::string(cause) + "\"} " +
               std::to_string(it == _refusals.end() ? 0 : it->second) + "\n";
    }
    return out + extra;
}

} // namespace tessaly::server
