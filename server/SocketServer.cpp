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

SocketServer::SocketServer(asio::io_context& io, const Options& options, Api& api)
    : _io(io), _options(options), _api(api), _acceptor(asio::make_strand(io)), _retry(_acceptor.get_executor()) {}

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

void SocketServer::Accept() {
    // Each connection gets its own strand, so its handlers never run at the same time.
    _acceptor.async_accept(asio::make_strand(_io), [this](std::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !_acceptor.is_open()) return;
        if (!ec) {
            if (_open.load() >= _options.maxConnections) {
                Log("socket: " + std::to_string(_open.load()) + " connections open, the limit; a new one is closed");
                std::error_code ignored;
                socket.close(ignored);
            } else {
                socket.set_option(tcp::no_delay(true), ec);
                std::make_shared<Connection>(std::move(socket), *this)->Start();
            }
        } else {
            // Out of descriptors or similar: wait a little instead of spinning on the error.
            Log("socket: accept failed: " + ec.message());
            _retry.expires_after(std::chrono::milliseconds(50));
            _retry.async_wait([this](std::error_code) { Accept(); });
            return;
        }
        Accept();
    });
}

} // namespace tessaly::server
