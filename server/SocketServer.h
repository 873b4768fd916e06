#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "server/Api.h"
#include "server/LinkConnection.h"
#include "server/Listener.h"
#include "server/Net.h"
#include "server/Options.h"

namespace tessaly::server {

// The socket link: one request frame in and one reply frame out per connection, then the server
// closes it. Every connection has a deadline (Options::frameTimeoutMs) for reading its request and
// another for writing the reply, so a peer that stalls or never reads is dropped. A connection
// whose whole frame is there when it starts is answered without waiting on the reactor. Runs on the
// io_contexts it is given, each run by one thread: a connection stays on one of them from accept to
// close, so its steps never hop between threads. A reply is written piece by piece as the peer
// takes it (ReplyStream).
class SocketServer {
public:
    SocketServer(std::vector<asio::io_context*> contexts, const Options& options, Api& api,
                 std::shared_ptr<PeerLimit> limit, Metrics& metrics);

    // Binds and starts accepting. False and `error` set when the address cannot be taken.
    bool Listen(const std::string& address, int port, std::string& error) { return _listener.Listen(address, port, error); }
    int Port() const { return _listener.Port(); }
    // Stops accepting; connections in flight end when their io_context stops.
    void Close() { _listener.Close(); }
    int OpenConnections() const { return _counters.open->load(); }
    // Bytes the open connections hold in reply buffers.
    std::size_t BufferedReplyBytes() const { return _counters.buffered->load(); }

private:
    class Connection;

    void Take(tcp::socket socket, PeerLimit::Slot slot);

    const Options& _options;
    Api& _api;
    Metrics& _metrics;
    LinkCounters _counters;
    RefusalLog _refusals;
    Listener _listener;
};

} // namespace tessaly::server
