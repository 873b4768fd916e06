#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "server/Listener.h"
#include "server/Log.h"
#include "server/Metrics.h"
#include "server/Net.h"
#include "server/ReplyStream.h"

namespace tessaly::server {

// What a link's server counts over its open connections. Shared with the connections, which may
// outlive the server object.
struct LinkCounters {
    std::shared_ptr<std::atomic<int>> open = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<std::size_t>> buffered = std::make_shared<std::atomic<std::size_t>>(0);   // reply bytes
};

// What a connection of either link has: its socket and the peer's name for log lines, its place
// in the peer address's limit, its share of the link's counters, the reply it is writing, and one
// deadline for the step it waits on (reading a request, writing a reply...). `Derived` is the
// link's own connection class, owned by shared pointers; every step runs on the socket's executor.
template <class Derived>
class LinkConnection : public std::enable_shared_from_this<Derived> {
public:
    tcp::socket::executor_type Executor() { return _socket.get_executor(); }

protected:
    LinkConnection(tcp::socket socket, const char* link, const LinkCounters& counters, PeerLimit::Slot slot,
                   Metrics& metrics)
        : _socket(std::move(socket)), _counters(counters), _metrics(metrics), _timer(_socket.get_executor()),
          _slot(std::move(slot)) {
        ++*_counters.open;
        _peer = PeerName(_socket, link);
    }
    // A connection whose handler was still queued is freed when its io_context goes, which may be
    // after the server object: it only touches the shared counters then.
    ~LinkConnection() {
        --*_counters.open;
        *_counters.buffered -= _counted;
    }

    // Names the peer for a log line; fixed at the start, so any thread may ask.
    const std::string& Peer() const { return _peer; }
    bool Closed() const { return _closed; }

    // Closes the connection unless the step `step` ends within `ms`; replaces the deadline armed before.
    void Arm(int ms, const char* step) {
        ++_armed;
        _step = step;
        _timer.expires_after(std::chrono::milliseconds(ms));
        _timer.async_wait([self = this->shared_from_this(), armed = _armed, ms, step](ErrorCode ec) {
            if (ec || self->_closed || self->_armed != armed) return;
            self->_metrics.Refused("timeout");
            Log(self->_peer + ": closed after " + std::to_string(ms) + " ms " + step);
            self->Close();
        });
    }
    // Arm, unless `step` is armed already: one deadline for the step, however many waits it takes.
    void ArmOnce(int ms, const char* step) {
        if (_step != step) Arm(ms, step);
    }
    // No deadline runs (the Api answers in its own time: at worst -100 once the database's has passed).
    void Disarm() {
        if (!_step) return;
        ++_armed;
        _step = nullptr;
        _timer.cancel();
    }

    // Keeps the link's sum of reply buffers up to date while this connection waits on its peer.
    void Count(std::size_t bytes) {
        *_counters.buffered += bytes;
        *_counters.buffered -= _counted;
        _counted = bytes;
    }

    // Hands the socket and the peer's slot over to another link (an HTTP request upgraded to a
    // WebSocket); this connection is done without closing the socket.
    std::pair<tcp::socket, PeerLimit::Slot> HandOver() {
        Disarm();
        _closed = true;
        return {std::move(_socket), std::move(_slot)};
    }

    void Close() {
        if (_closed) return;
        _closed = true;
        ErrorCode ignored;
        if (_step) _timer.cancel();
        _socket.close(ignored);
        _reply = ReplyStream();   // the budget goes back at once, not when the last handler is done
        Count(0);
    }

    tcp::socket _socket;
    LinkCounters _counters;
    Metrics& _metrics;
    ReplyStream _reply;

private:
    asio::steady_timer _timer;
    PeerLimit::Slot _slot;
    std::string _peer;
    std::size_t _counted = 0;         // what this connection adds to the buffered bytes
    const char* _step = nullptr;      // what the armed deadline waits for; null while none is armed
    unsigned _armed = 0;              // which Arm the timer belongs to
    bool _closed = false;
};

} // namespace tessaly::server
