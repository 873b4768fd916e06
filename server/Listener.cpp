#include "server/Listener.h"

#include "server/Log.h"

namespace tessaly::server {

PeerLimit::Slot::~Slot() {
    if (_limit) _limit->Give(_address);
}

PeerLimit::Slot PeerLimit::Take(const asio::ip::address& address) {
    std::string key = address.to_string();
    std::lock_guard lock(_mutex);
    int& open = _open[key];
    if (open >= _perAddress) return {};
    ++open;
    return Slot(shared_from_this(), std::move(key));
}

int PeerLimit::Open(const asio::ip::address& address) {
    std::lock_guard lock(_mutex);
    auto it = _open.find(address.to_string());
    return it == _open.end() ? 0 : it->second;
}

void PeerLimit::Give(const std::string& address) {
    std::lock_guard lock(_mutex);
    auto it = _open.find(address);
    if (it != _open.end() && --it->second <= 0) _open.erase(it);
}

void RefusalLog::Note(const std::string& why) {
    std::unique_lock lock(_mutex);
    ++_count;
    auto now = std::chrono::steady_clock::now();
    if (now - _last < std::chrono::seconds(1)) return;
    long count = _count;
    _count = 0;
    _last = now;
    lock.unlock();
    Log(why + (count > 1 ? " (" + std::to_string(count) + " connections closed since the last such line)" : ""));
}

Listener::Listener(std::vector<asio::io_context*> contexts, std::shared_ptr<PeerLimit> limit, const char* link,
                   Metrics& metrics, Take take)
    : _contexts(std::move(contexts)), _limit(std::move(limit)), _link(link), _metrics(metrics), _take(std::move(take)),
      _acceptor(*_contexts.front()), _retry(*_contexts.front()) {}

// The first context only accepts, so new players get in while the others are busy. (One listening
// socket per thread, SO_REUSEPORT, takes more connections a second, but the kernel then queues a
// connection behind a busy thread while others idle, and the slowest answers take twice as long.)
asio::io_context& Listener::NextContext() {
    if (_contexts.size() == 1) return *_contexts.front();
    return *_contexts[1 + _next++ % (_contexts.size() - 1)];
}

bool Listener::Listen(const std::string& address, int port, std::string& error) {
    ErrorCode ec;
    tcp::endpoint endpoint(asio::ip::make_address(address, ec), static_cast<unsigned short>(port));
    if (ec) {
        error = "bad address " + address + ": " + ec.message();
        return false;
    }
    _acceptor.open(endpoint.protocol(), ec);
    if (!ec) _acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) _acceptor.bind(endpoint, ec);
    if (!ec) _acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = std::string("cannot listen for the ") + _link + " on " + address + ":" + std::to_string(port) + ": " +
                ec.message();
        return false;
    }
    _port = _acceptor.local_endpoint().port();
    _acceptor.non_blocking(true, ec);
    Accept();
    return true;
}

void Listener::Close() {
    asio::post(_acceptor.get_executor(), [this] {
        ErrorCode ignored;
        _acceptor.close(ignored);
        _retry.cancel();
    });
}

void Listener::Hand(tcp::socket socket) {
    ErrorCode ec;
    auto peer = socket.remote_endpoint(ec);
    if (ec) return;   // gone already
    PeerLimit::Slot slot = _limit->Take(peer.address());
    if (!slot) {
        _metrics.Refused("address_limit");
        _refusals.Note(std::string(_link) + ": " + peer.address().to_string() +
                       " has its limit of connections open; a new one is closed");
        socket.close(ec);
        return;
    }
    socket.set_option(tcp::no_delay(true), ec);
    _take(std::move(socket), std::move(slot));
}

void Listener::Accept() {
    // Connections are spread over the contexts in turn.
    _acceptor.async_accept(NextContext(), [this](ErrorCode ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !_acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors or similar: wait a little instead of spinning on the error.
            Log(std::string(_link) + ": accept failed: " + ec.message());
            _retry.expires_after(std::chrono::milliseconds(50));
            _retry.async_wait([this](ErrorCode) { Accept(); });
            return;
        }
        Hand(std::move(socket));
        // Take every other connection already waiting before going back to the reactor: under load
        // one wake-up per connection would cap the rate at which players get in.
        for (int i = 0; i < 256; ++i) {
            tcp::socket next(NextContext());
            ErrorCode again;
            _acceptor.accept(next, again);
            if (again) break;
            Hand(std::move(next));
        }
        Accept();
    });
}

} // namespace tessaly::server
