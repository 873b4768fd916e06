#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/Metrics.h"
#include "server/Net.h"

namespace tessaly::server {

// Connections open per peer address, over both links, so that one address cannot take every
// slot of the server. Safe to use from any thread; a slot may outlive the server object.
class PeerLimit : public std::enable_shared_from_this<PeerLimit> {
public:
    // Held by one connection; gives its place back when it goes.
    class Slot {
    public:
        Slot() = default;
        Slot(Slot&&) noexcept = default;
        Slot& operator=(Slot&&) noexcept = default;
        ~Slot();
        explicit operator bool() const { return _limit != nullptr; }

    private:
        friend class PeerLimit;
        Slot(std::shared_ptr<PeerLimit> limit, std::string address) : _limit(std::move(limit)), _address(std::move(address)) {}
        std::shared_ptr<PeerLimit> _limit;
        std::string _address;
    };

    explicit PeerLimit(int perAddress) : _perAddress(perAddress) {}
    // A place for one more connection from `address`, or an empty slot when it has them all.
    Slot Take(const asio::ip::address& address);
    int Open(const asio::ip::address& address);

private:
    void Give(const std::string& address);

    const int _perAddress;
    std::mutex _mutex;   // guards _open
    std::map<std::string, int> _open;
};

// A log line about refused connections at most once a second. Safe to use from any thread;
// refusals are counted between lines, so a flood of them does not flood the log.
class RefusalLog {
public:
    void Note(const std::string& why);

private:
    std::mutex _mutex;
    std::chrono::steady_clock::time_point _last{};
    long _count = 0;
};

// A listening socket of one link. Accepts on the first io_context and hands each connection, on
// the io_context it is to live on (the others in turn), to `take`, with its peer address's slot.
// A connection from an address that has its limit of connections open is closed at once.
class Listener {
public:
    using Take = std::function<void(tcp::socket, PeerLimit::Slot)>;

    Listener(std::vector<asio::io_context*> contexts, std::shared_ptr<PeerLimit> limit, const char* link, Metrics& metrics,
             Take take);

    // Binds and starts accepting. False and `error` set when the address cannot be taken.
    bool Listen(const std::string& address, int port, std::string& error);
    int Port() const { return _port; }
    // Stops accepting (from any thread).
    void Close();

private:
    void Accept();
    void Hand(tcp::socket socket);
    asio::io_context& NextContext();

    std::vector<asio::io_context*> _contexts;
    std::size_t _next = 0;
    std::shared_ptr<PeerLimit> _limit;
    const char* _link;
    Metrics& _metrics;
    Take _take;
    tcp::acceptor _acceptor;
    asio::steady_timer _retry;
    int _port = 0;
    RefusalLog _refusals;
};

} // namespace tessaly::server
