#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/Codes.h"
#include "server/AccountStore.h"
#include "server/Content.h"
#include "server/DatabaseWork.h"
#include "server/Metrics.h"
#include "server/Options.h"
#include "server/ReplyStream.h"

namespace tessaly::server {

// The game server's operations: one request envelope in, one reply envelope out, both as compact
// JSON text. The socket link and the HTTP API both hand their bodies here. Safe to call from any
// thread. The request and reply codes are the game's own (Codes).
//
// A request that reads accounts runs on the DatabaseWork threads and calls `done` there (or, like a
// registration, on the store's writer thread once its write is on disk); one the database has not answered
// within Options::databaseTimeoutMs and a second is answered -100. Every other request calls
// `done` before Handle returns.
class Api : public Codes {
public:
    // Files sent whole inside a reply stay below this, so that the Base64 text fits one frame.
    static constexpr std::size_t MAX_INLINE_FILE = 7u << 20;
    // Requests waiting for a thread of the database work at most; more are answered -100 at once.
    static constexpr std::size_t DATABASE_QUEUE = 4096;

    // `metrics` (may be null) counts the requests refused for want of reply memory.
    Api(const Options& options, AccountStore& accounts, Content& content, ReplyBudget& budget,
        Metrics* metrics = nullptr);

    // Names the caller for a log line; asked only when a line is written, maybe on the store's
    // writer thread.
    using PeerName = std::function<std::string()>;
    using Done = std::function<void(Reply)>;

    // Answers one request. Text that is not a JSON object gets a -100 reply marked malformed. The
    // reply carries the request's code and its response code for the metrics.
    void Handle(std::string_view body, PeerName peer, Done done);
    // Requests still waiting for the database are dropped; returns once none runs.
    void Stop() { _work.Stop(); }

private:
    void Answer(const nlohmann::json& request, PeerName peer, Done& done);
    void Authenticated(const nlohmann::json& request, std::int32_t sub, PeerName peer, Done& done);
    nlohmann::json FileHash(const nlohmann::json& request, const PeerName& peer);
    Reply DownloadAsset(const nlohmann::json& request, const PeerName& peer);

    const Options& _options;
    AccountStore& _accounts;
    Content& _content;
    ReplyBudget& _budget;
    Metrics* _metrics;
    DatabaseWork _work;
};

} // namespace tessaly::server
