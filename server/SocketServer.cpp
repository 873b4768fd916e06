#include "server/SocketServer.h"

#include <algorithm>

#include "server/Frame.h"
#include "server/Log.h"

namespace tessaly::server {

using asio::ip::tcp;

namespace {
constexpr std::size_t READ_CHUNK = 64 * 1024;
// Read before the header is known: a whole small request usually comes in one piece.
constexpr std::size_t FIRST_READ = 4096;
}

// One exchange. The game sends its whole frame right after connecting and reads the reply at once,
// so the connection first reads and writes without waiting; only a peer that is slow to send or to
// read costs a trip through the reactor, a deadline timer and handler calls.
class SocketServer::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, SocketServer& owner)
        : _socket(std::move(socket)), _timer(_socket.get_executor()), _owner(owner), _open(owner._open) {
        ++*_open;
    }
    // A connection whose handler was still queued is freed when its io_context goes, which may be
    // after the server object: it only touches the shared counter then.
    ~Connection() { --*_open; }
    tcp::socket::executor_type Executor() { return _socket.get_executor(); }

    void Start() {
        std::error_code ec;
        _socket.non_blocking(true, ec);
        if (ec) return Drop(ec, "before its request was read");
        Read();
    }

private:
    // Names the peer for a log line (only log lines need it).
    std::string Peer() {
        std::error_code ec;
        auto endpoint = _socket.remote_endpoint(ec);
        return ec ? std::string("socket ?") : "socket " + endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
    }

    // A deadline for the current phase; when it passes, the connection is closed.
    void Arm(const char* phase) {
        if (_phase == phase) return;
        _phase = phase;
        _timer.expires_after(std::chrono::milliseconds(_owner._options.frameTimeoutMs));
        auto self = shared_from_this();
        _timer.async_wait([self, phase](std::error_code ec) {
            if (ec || self->_closed || self->_phase != phase) return;
            Log(self->Peer() + ": closed after " + std::to_string(self->_owner._options.frameTimeoutMs) + " ms " +
                phase);
            self->Close();
        });
    }

    // Takes what has arrived; waits for more only when the frame is not complete yet.
    void Read() {
        for (;;) {
            if (_in.size() >= Frame::HEADER_LENGTH && !_headerRead && !OnHeader()) return;
            if (_headerRead && _in.size() - Frame::HEADER_LENGTH >= _expected) {
                _in.resize(Frame::HEADER_LENGTH + _expected);   // one frame per connection
                return Answer();
            }
            std::size_t want = _headerRead ? Frame::HEADER_LENGTH + _expected - _in.size()
                                           : std::max(FIRST_READ, Frame::HEADER_LENGTH - _in.size());
            want = std::min(want, READ_CHUNK);
            std::size_t had = _in.size();
            // The buffer grows as the body arrives: a header that lies costs only what was really sent.
            _in.resize(had + want);
            std::error_code ec;
            std::size_t n = _socket.read_some(asio::buffer(_in.data() + had, want), ec);
            _in.resize(had + n);
            if (ec == asio::error::would_block || ec == asio::error::try_again) break;
            if (ec) return Drop(ec, _headerRead ? "before the whole body arrived" : "before a whole header arrived");
        }
        Arm("reading its request");
        auto self = shared_from_this();
        _socket.async_wait(tcp::socket::wait_read, [self](std::error_code ec) {
            if (self->_closed) return;
            if (ec) return self->Drop(ec, "while its request was read");
            self->Read();
        });
    }

    bool OnHeader() {
        Frame::Header header;
        std::copy_n(_in.begin(), Frame::HEADER_LENGTH, header.begin());
        std::uint64_t length = 0;
        switch (Frame::ReadHeader(header, length)) {
        case Frame::Check::NotDigits:
            Log(Peer() + ": damaged frame header (not decimal digit values); closed");
            Close();
            return false;
        case Frame::Check::TooLarge:
            Log(Peer() + ": frame announces " + std::to_string(length) + " bytes, more than 10 MiB; closed");
            Close();
            return false;
        case Frame::Check::Ok:
            break;
        }
        _expected = static_cast<std::size_t>(length);
        _headerRead = true;
        return true;
    }

    void Answer() {
        std::string_view body(_in.data() + Frame::HEADER_LENGTH, _expected);
        _reply = Frame::Encode(_owner._api.Handle(body, [this] { return Peer(); }));
        std::string().swap(_in);
        Write();
    }

    void Write() {
        while (_written < _reply.size()) {
            std::error_code ec;
            std::size_t n = _socket.write_some(asio::buffer(_reply.data() + _written, _reply.size() - _written), ec);
            _written += n;
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                Arm("writing its reply");
                auto self = shared_from_this();
                _socket.async_wait(tcp::socket::wait_write, [self](std::error_code ec) {
                    if (self->_closed) return;
                    if (ec) return self->Drop(ec, "while the reply was written");
                    self->Write();
                });
                return;
            }
            if (ec) return Drop(ec, "while the reply was written");
        }
        std::error_code ignored;
        _socket.shutdown(tcp::socket::shutdown_send, ignored);
        Close();
    }

    void Drop(std::error_code ec, const char* when) {
        if (_closed) return;
        Log(Peer() + ": connection ended " + when + " (" + ec.message() + ")");
        Close();
    }

    void Close() {
        if (_closed) return;
        _closed = true;
        std::error_code ignored;
        if (_phase) _timer.cancel();
        _socket.close(ignored);
    }

    tcp::socket _socket;
    asio::steady_timer _timer;
    SocketServer& _owner;
    std::shared_ptr<std::atomic<int>> _open;
    const char* _phase = nullptr;   // what the armed deadline waits for; null while none is armed
    std::string _in;                // header and body as they arrive
    bool _headerRead = false;
    std::size_t _expected = 0;
    std::string _reply;
    std::size_t _written = 0;
    bool _closed = false;
};

SocketServer::SocketServer(std::vector<asio::io_context*> contexts, const Options& options, Api& api)
    : _contexts(std::move(contexts)), _options(options), _api(api), _acceptor(*_contexts.front()),
      _retry(*_contexts.front()) {}

// The first context only accepts, so new players get in while the others are busy. (One listening
// socket per thread, SO_REUSEPORT, takes more connections a second, but the kernel then queues a
// connection behind a busy thread while others idle, and the slowest answers take twice as long.)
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
    if (_open->load() >= _options.maxConnections) {
        Log("socket: " + std::to_string(_open->load()) + " connections open, the limit; a new one is closed");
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
