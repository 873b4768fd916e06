#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <asio.hpp>

#include "server/Api.h"
#include "server/Options.h"

namespace tessaly::server {

// The socket link: one request frame in and one reply frame out per connection, then the server
// closes it. Every connection has a deadline (Options::frameTimeoutMs) for reading its request and
// another for writing the reply, so a peer that stalls or never reads is dropped. A connection
// whose whole frame is there when it starts is answered without waiting on the reactor. Runs on the
// io_contexts it is given, each run by one thread: a connection stays on one of them from accept to
// close, so its steps never hop between threads.
class SocketServer {
public:
    SocketServer(std::vector<asio::io_context*> contexts, const Options& options, Api& api);

    // Binds and starts accepting. False and `error` set when the address cannot be taken.
    bool Listen(const std::string& address, int port, std::string& error);
    int Port() const { return _port; }
    // Stops accepting; connections in flight end when their io_context stops.
    void Close();
    int OpenConnections() const { return _open->load(); }

private:
    class Connection;

    void Accept();
    void Take(asio::ip::tcp::socket socket);
    asio::io_context& NextContext();

    std::vector<asio::io_context*> _contexts;
    std::size_t _next = 0;
    const Options& _options;
    Api& _api;
    asio::ip::tcp::acceptor _acceptor;
    asio::steady_timer _retry;
    int _port = 0;
    std::shared_ptr<std::atomic<int>> _open = std::make_shared<std::atomic<int>>(0);   // shared with connections
};

} // namespace tessaly::server
