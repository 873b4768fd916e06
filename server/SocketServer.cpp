#include "server/SocketServer.h"

#include <algorithm>

#include "server/Frame.h"
#include "server/Log.h"

namespace tessaly::server {

using asio::ip::tcp;

namespace {
constexpr std::size_t READ_CHUNK = 64 * 1024;
}

class SocketServer::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, SocketServer& owner)
        : _socket(std::move(socket)), _timer(_socket.get_executor()), _owner(owner) {
        std::error_code ec;
        auto endpoint = _socket.remote_endpoint(ec);
        _peer = ec ? std::string("socket ?") : "socket " + endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
        ++_owner._open;
    }
    ~Connection() { --_owner._open; }

    tcp::socket::executor_type Executor() { return _socket.get_executor(); }

    void Start() {
        Arm("reading its request");
        auto self = shared_from_this();
        asio::async_read(_socket, asio::buffer(_header), [self](std::error_code ec, std::size_t) {
            if (ec) return self->Drop(ec, "before a whole header arrived");
            self->OnHeader();
        });
    }

private:
    // A deadline for the current phase; when it passes, the connection is closed.
    void Arm(const char* phase) {
        _timer.expires_after(std::chrono::milliseconds(_owner._options.frameTimeoutMs));
        auto self = shared_from_this();
        _timer.async_wait([self, phase](std::error_code ec) {
            if (ec || self->_closed) return;
            Log(self->_peer + ": closed after " + std::to_string(self->_owner._options.frameTimeoutMs) +
                " ms " + phase);
            self->Close();
        });
    }

    void OnHeader() {
        std::uint64_t length = 0;
        switch (Frame::ReadHeader(_header, length)) {
        case Frame::Check::NotDigits:
            Log(_peer + ": damaged frame header (not decimal digit values); closed");
            return Close();
        case Frame::Check::TooLarge:
            Log(_peer + ": frame announces " + std::to_string(length) + " bytes, more than 10 MiB; closed");
            return Close();
        case Frame::Check::Ok:
            break;
        }
        _expected = static_cast<std::size_t>(length);
        // The body grows as it arrives: a header that lies costs only what was really sent.
        _body.reserve(std::min(_expected, READ_CHUNK));
        ReadBody();
    }

    void ReadBody() {
        if (_body.size() == _expected) return Answer();
        std::size_t want = std::min(READ_CHUNK, _expected - _body.size());
        std::size_t had = _body.size();
        _body.resize(had + want);
        auto self = shared_from_this();
        _socket.async_read_some(asio::buffer(_body.data() + had, want), [self, had](std::error_code ec, std::size_t n) {
            self->_body.resize(had + n);
            if (ec) return self->Drop(ec, "before the whole body arrived");
            self->ReadBody();
        });
    }

    void Answer() {
        _reply = Frame::Encode(_owner._api.Handle(_body, _peer));
        _body.clear();
        _body.shrink_to_fit();
        Arm("writing its reply");
        auto self = shared_from_this();
        asio::async_write(_socket, asio::buffer(_reply), [self](std::error_code ec, std::size_t) {
            if (ec) return self->Drop(ec, "while the reply was written");
            std::error_code ignored;
            self->_socket.shutdown(tcp::socket::shutdown_send, ignored);
            self->Close();
        });
    }

    void Drop(std::error_code ec, const char* when) {
        if (_closed) return;
        Log(_peer + ": connection ended " + when + " (" + ec.message() + ")");
        Close();
    }

    void Close() {
        if (_closed) return;
        _closed = true;
        std::error_code ignored;
        _timer.cancel();
        _socket.close(ignored);
    }

    tcp::socket _socket;
    asio::steady_timer _timer;
    SocketServer& _owner;
    std::string _peer;
    Frame::Header _header{};
    std::size_t _expected = 0;
    std::string _body;
    std::string _reply;
    bool _closed = false;
};

SocketServer::SocketServer(std::vector<asio::io_context*> contexts, const Options& options, Api& api)
    : _contexts(std::move(contexts)), _options(options), _api(api), _acceptor(*_contexts.front()),
      _retry(*_contexts.front()) {}

// The first context only accepts, so new players get in while the others are busy.
asio::io_context& SocketServer::NextContext() {
    if (_contexts.size() == 1) return *_contexts.front();
    return *_contexts[1 + _next++ % (_contexts.size() - 1)];
}

bool SocketServer::Listen(const std::string& address, int port, std::string& error) {
    std::error_code ec;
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
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    _port = _acceptor.local_endpoint().port();
    _acceptor.non_blocking(true, ec);
    Accept();
    return true;
}

void SocketServer::Close() {
    asio::post(_acceptor.get_executor(), [this] {
        std::error_code ignored;
        _acceptor.close(ignored);
        _retry.cancel();
    });
}

void SocketServer::Take(tcp::socket socket) {
    if (_open.load() >= _options.maxConnections) {
        Log("socket: " + std::to_string(_open.load()) + " connections open, the limit; a new one is closed");
        std::error_code ignored;
        socket.close(ignored);
        return;
    }
    std::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<Connection>(std::move(socket), *this);
    // The connection starts on its own context's thread, so the acceptor goes on at once.
    asio::post(connection->Executor(), [connection] { connection->Start(); });
}

void SocketServer::Accept() {
    // Connections are spread over the contexts in turn.
    _acceptor.async_accept(NextContext(), [this](std::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !_acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors or similar: wait a little instead of spinning on the error.
            Log("socket: accept failed: " + ec.message());
            _retry.expires_after(std::chrono::milliseconds(50));
            _retry.async_wait([this](std::error_code) { Accept(); });
            return;
        }
        Take(std::move(socket));
        // Take every other connection already waiting before going back to the reactor: under load
        // one wake-up per connection would cap the rate at which players get in.
        for (int i = 0; i < 256; ++i) {
            tcp::socket next(NextContext());
            std::error_code again;
            _acceptor.accept(next, again);
            if (again) break;
            Take(std::move(next));
        }
        Accept();
    });
}

} // namespace tessaly::server
