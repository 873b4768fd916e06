#include "server/SocketServer.h"

#include <algorithm>

#include "server/Frame.h"
#include "server/HandleOn.h"
#include "server/LinkConnection.h"
#include "server/Log.h"

namespace tessaly::server {

namespace {
constexpr std::size_t READ_CHUNK = 64 * 1024;
// Read before the header is known: a whole small request usually comes in one piece.
constexpr std::size_t FIRST_READ = 4096;
}

// One exchange. The game sends its whole frame right after connecting and reads the reply at once,
// so the connection first reads and writes without waiting; only a peer that is slow to send or to
// read costs a trip through the reactor, a deadline timer and handler calls.
class SocketServer::Connection : public LinkConnection<Connection> {
public:
    Connection(tcp::socket socket, SocketServer& owner, PeerLimit::Slot slot)
        : LinkConnection(std::move(socket), "socket", owner._counters, std::move(slot), owner._metrics), _owner(owner),
          _options(owner._options) {}

    void Start() {
        ErrorCode ec;
        _socket.non_blocking(true, ec);
        if (ec) return Drop(ec, "before its request was read");
        Read();
    }

private:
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
            ErrorCode ec;
            std::size_t n = _socket.read_some(asio::buffer(_in.data() + had, want), ec);
            _in.resize(had + n);
            if (ec == asio::error::would_block || ec == asio::error::try_again) break;
            if (ec) return Drop(ec, _headerRead ? "before the whole body arrived" : "before a whole header arrived");
        }
        ArmOnce(_options.frameTimeoutMs, "reading its request");
        auto self = shared_from_this();
        _socket.async_wait(tcp::socket::wait_read, [self](ErrorCode ec) {
            if (self->Closed()) return;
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
            _owner._metrics.Refused("bad_frame");
            Log(Peer() + ": damaged frame header (not decimal digit values); closed");
            Close();
            return false;
        case Frame::Check::TooLarge:
            _owner._metrics.Refused("bad_frame");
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
        Disarm();
        std::string_view body(_in.data() + Frame::HEADER_LENGTH, _expected);
        auto self = shared_from_this();
        HandleOn(Executor(), _owner._api, body, [self] { return self->Peer(); }, _owner._metrics, Metrics::Link::Socket,
                 [self](Reply reply) { self->Send(std::move(reply)); });
        std::string().swap(_in);
    }

    void Send(Reply reply) {
        if (Closed()) return;
        auto header = Frame::MakeHeader(reply.Size());
        _reply = ReplyStream(std::string(reinterpret_cast<const char*>(header.data()), header.size()), std::move(reply));
        Write();
    }

    // Writes what the peer takes now; waits for it to take more only when its buffers are full.
    void Write() {
        while (!_reply.Finished()) {
            std::string_view pending = _reply.Pending();
            ErrorCode ec;
            std::size_t n = _socket.write_some(asio::buffer(pending.data(), pending.size()), ec);
            _reply.Consume(n);
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                Count(_reply.Buffered());
                ArmOnce(_options.frameTimeoutMs, "writing its reply");
                auto self = shared_from_this();
                _socket.async_wait(tcp::socket::wait_write, [self](ErrorCode ec) {
                    if (self->Closed()) return;
                    if (ec) return self->Drop(ec, "while the reply was written");
                    self->Write();
                });
                return;
            }
            if (ec) return Drop(ec, "while the reply was written");
        }
        ErrorCode ignored;
        _socket.shutdown(tcp::socket::shutdown_send, ignored);
        Close();
    }

    void Drop(ErrorCode ec, const char* when) {
        if (Closed()) return;
        Log(Peer() + ": connection ended " + when + " (" + ec.message() + ")");
        Close();
    }

    SocketServer& _owner;
    const Options& _options;
    std::string _in;                // header and body as they arrive
    bool _headerRead = false;
    std::size_t _expected = 0;
};

SocketServer::SocketServer(std::vector<asio::io_context*> contexts, const Options& options, Api& api,
                           std::shared_ptr<PeerLimit> limit, Metrics& metrics)
    : _options(options), _api(api), _metrics(metrics),
      _listener(std::move(contexts), std::move(limit), "socket", metrics,
                [this](tcp::socket socket, PeerLimit::Slot slot) { Take(std::move(socket), std::move(slot)); }) {}

void SocketServer::Take(tcp::socket socket, PeerLimit::Slot slot) {
    if (_counters.open->load() >= _options.maxConnections) {
        _metrics.Refused("connection_limit");
        _refusals.Note("socket: " + std::to_string(_counters.open->load()) + " connections open, the limit; a new one is closed");
        ErrorCode ignored;
        socket.close(ignored);
        return;
    }
    auto connection = std::make_shared<Connection>(std::move(socket), *this, std::move(slot));
    // The connection starts on its own context's thread, so the acceptor goes on at once.
    asio::post(connection->Executor(), [connection] { connection->Start(); });
}

} // namespace tessaly::server
