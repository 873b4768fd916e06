#pragma once
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/AccountStore.h"
#include "server/Api.h"
#include "server/Content.h"
#include "server/HttpServer.h"
#include "server/Listener.h"
#include "server/Metrics.h"
#include "server/Net.h"
#include "server/Options.h"
#include "server/ReplyStream.h"
#include "server/SocketServer.h"

namespace tessaly::server {

// The whole server: account store, content folder, the socket link and the HTTP side, both links
// on the same io_contexts (one thread each). Tests and benchmarks run it inside their own
// process; main() runs it until SIGTERM or SIGINT.
class GameServer {
public:
    explicit GameServer(Options options);
    ~GameServer();

    // Opens the database, binds both ports and starts serving. False and `error` on failure (also
    // when the data folder and the content folder lie one inside the other: the account database
    // would be served as content).
    bool Start(std::string& error);
    void Stop();

    int SocketPort() const { return _socket ? _socket->Port() : 0; }
    int HttpPort() const { return _http ? _http->Port() : 0; }
    const Options& GetOptions() const { return _options; }
    int OpenSocketConnections() const { return _socket ? _socket->OpenConnections() : 0; }
    int OpenHttpConnections() const { return _http ? _http->OpenConnections() : 0; }
    // Bytes that open connections of both links hold in reply buffers of their own (a file reply's
    // text comes from the shared content cache and is not counted).
    std::size_t BufferedReplyBytes() const {
        return (_socket ? _socket->BufferedReplyBytes() : 0) + (_http ? _http->BufferedReplyBytes() : 0);
    }
    // Bytes of the reply budget that replies in flight hold.
    std::size_t ReplyMemoryHeld() const { return _budget ? _budget->Held() : 0; }
    Metrics& GetMetrics() { return _metrics; }

private:
    // The operators' page: the counters, open connections and database errors.
    std::string MetricsText() const;

    Options _options;
    Metrics _metrics;   // before the store: replies finishing on its threads count here
    std::unique_ptr<AccountStore> _accounts;
    std::unique_ptr<Content> _content;
    std::unique_ptr<ReplyBudget> _budget;
    std::unique_ptr<Api> _api;
    std::shared_ptr<PeerLimit> _limit;
    // One context per thread.
    std::vector<std::unique_ptr<asio::io_context>> _contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> _work;
    std::unique_ptr<SocketServer> _socket;
    std::unique_ptr<HttpServer> _http;
    std::vector<std::thread> _threads;
};

} // namespace tessaly::server
