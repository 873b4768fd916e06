#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/Api.h"
#include "server/Content.h"
#include "server/LinkConnection.h"
#include "server/Listener.h"
#include "server/Net.h"
#include "server/Options.h"
#include "server/WebSite.h"

namespace tessaly::server {

// The HTTP side: the game API (POST to a path ending in "v1/" with the body "json=" and the
// envelope), the song files under tessaly/sound/ and tessaly/notes/, the connectivity probe page
// and the country lookup. HTTP/1.1 with keep-alive, parsed by Boost.Beast on the same io_contexts
// as the socket link: a connection costs a socket and its buffers, never a thread, however slowly
// its peer sends or reads. Request headers have Options::headerTimeoutMs (also between requests on
// a kept connection); the body has Options::frameTimeoutMs, and so has each step of the reply (a
// peer that takes nothing of it for that long is closed).
class HttpServer {
public:
    // Paths the game's build settings point at.
    static constexpr const char* API_PATH = "/tessaly/api/v1/";
    static constexpr const char* PROBE_PATH = "/generate_204";
    static constexpr const char* COUNTRY_PATH = "/json/";
    static constexpr int MAX_REQUESTS_PER_CONNECTION = 1000;

    static constexpr const char* METRICS_PATH = "/metrics";
    static constexpr const char* HEALTH_PATH = "/healthz";

    // The operators' pages: GET /metrics shows `metrics()`, GET /healthz answers 200 while
    // `healthy()` is true and 503 otherwise. Both run on a serving thread: keep them quick.
    struct Operators {
        std::function<std::string()> metrics;
        std::function<bool()> healthy;
    };

    HttpServer(std::vector<asio::io_context*> contexts, const Options& options, Api& api, Content& content,
               std::shared_ptr<PeerLimit> limit, Metrics& metrics, Operators operators);

    // Binds and starts accepting once the contexts run. False and `error` when the port cannot be taken.
    bool Listen(const std::string& address, int port, std::string& error) { return _listener.Listen(address, port, error); }
    int Port() const { return _listener.Port(); }
    // Stops accepting; connections in flight end when their io_context stops.
    void Stop() { _listener.Close(); }
    int OpenConnections() const { return _counters.open->load(); }
    // Bytes the open connections hold in reply buffers of their own.
    std::size_t BufferedReplyBytes() const { return _counters.buffered->load(); }

private:
    class Session;

    const Options& _options;
    Api& _api;
    Content& _content;
    Metrics& _metrics;
    Operators _operators;
    LinkCounters _counters;
    // The browser build, when Options::web names one.
    std::unique_ptr<WebSite> _site = _options.web.empty() ? nullptr : std::make_unique<WebSite>(_options.web);
    Listener _listener;
};

// The text after "json=" in an API body: as it is when it reads as JSON (the game's form), else
// URL-decoded (a form-encoded body, as curl --data sends it). Nullopt when the body has no json field.
std::optional<std::string> ApiBody(const std::string& body, bool formEncoded);

} // namespace tessaly::server
