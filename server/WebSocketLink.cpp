#include "server/WebSocketLink.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <memory>

#include "server/Frame.h"
#include "server/HandleOn.h"
#include "server/Log.h"
#include "server/ReplyStream.h"

namespace tessaly::server {

namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, PeerLimit::Slot slot, Api& api, Metrics& metrics, const Options& options)
        : _peer(PeerName(socket, "websocket")), _ws(std::move(socket)), _timer(_ws.get_executor()),
          _slot(std::move(slot)), _api(api), _metrics(metrics), _options(options) {}

    void Start(http::request<http::string_body> request) {
        _ws.binary(true);
        _ws.read_message_max(Frame::HEADER_LENGTH + Frame::MAX_BODY);
        Arm("opening the link");
        auto self = shared_from_this();
        _ws.async_accept(request, [self](ErrorCode ec) {
            if (self->_closed) return;
            if (ec) return self->Drop(ec, "while the link opened");
            self->Arm("reading its request");
            self->Read();
        });
    }

private:
    void Arm(const char* phase) {
        _timer.expires_after(std::chrono::milliseconds(_options.frameTimeoutMs));
        auto self = shared_from_this();
        _timer.async_wait([self, phase](ErrorCode ec) {
            if (ec || self->_closed) return;
            self->_metrics.Refused("timeout");
            Log(self->_peer + ": closed after " + std::to_string(self->_options.frameTimeoutMs) + " ms " + phase);
            self->Close();
        });
    }

    void Read() {
        auto self = shared_from_this();
        _ws.async_read(_buffer, [self](ErrorCode ec, std::size_t) {
            if (self->_closed) return;
            if (ec) return self->Drop(ec, "while its request was read");
            auto data = self->_buffer.cdata();
            self->_in.append(static_cast<const char*>(data.data()), data.size());
            self->_buffer.consume(self->_buffer.size());
            self->Take();
        });
    }

    // A whole frame is answered; a part waits for the rest.
    void Take() {
        if (_in.size() < Frame::HEADER_LENGTH) return Read();
        Frame::Header header;
        std::copy_n(_in.begin(), Frame::HEADER_LENGTH, header.begin());
        std::uint64_t length = 0;
        switch (Frame::ReadHeader(header, length)) {
        case Frame::Check::NotDigits:
            _metrics.Refused("bad_frame");
            Log(_peer + ": damaged frame header (not decimal digit values); closed");
            return Close();
        case Frame::Check::TooLarge:
            _metrics.Refused("bad_frame");
            Log(_peer + ": frame announces " + std::to_string(length) + " bytes, more than 10 MiB; closed");
            return Close();
        case Frame::Check::Ok:
            break;
        }
        if (_in.size() - Frame::HEADER_LENGTH < length) return Read();
        _in.resize(Frame::HEADER_LENGTH + length);   // one frame per link, as on the socket port
        std::string_view body(_in.data() + Frame::HEADER_LENGTH, length);
        auto self = shared_from_this();
        HandleOn(_ws.get_executor(), _api, body, [self] { return self->_peer; }, _metrics, Metrics::Link::Socket,
                 [self](Reply reply) { self->Send(std::move(reply)); });
    }

    void Send(Reply reply) {
        if (_closed) return;
        auto header = Frame::MakeHeader(reply.Size());
        ReplyStream stream(std::string(reinterpret_cast<const char*>(header.data()), header.size()), std::move(reply));
        _out.clear();
        _out.reserve(stream.Size());
        while (!stream.Finished()) {
            std::string_view piece = stream.Pending();
            _out.append(piece);
            stream.Consume(piece.size());
        }
        Arm("writing its reply");
        auto self = shared_from_this();
        _ws.async_write(asio::buffer(_out), [self](ErrorCode ec, std::size_t) {
            if (self->_closed) return;
            if (ec) return self->Drop(ec, "while the reply was written");
            self->_ws.async_close(websocket::close_code::normal, [self](ErrorCode) { self->Close(); });
        });
    }

    void Drop(ErrorCode ec, const char* when) {
        if (_closed) return;
        if (ec != websocket::error::closed) Log(_peer + ": link ended " + when + " (" + ec.message() + ")");
        Close();
    }

    void Close() {
        if (_closed) return;
        _closed = true;
        _timer.cancel();
        ErrorCode ignored;
        boost::beast::get_lowest_layer(_ws).close(ignored);
    }

    std::string _peer;
    websocket::stream<tcp::socket> _ws;
    asio::steady_timer _timer;
    PeerLimit::Slot _slot;
    Api& _api;
    Metrics& _metrics;
    const Options& _options;
    boost::beast::flat_buffer _buffer;
    std::string _in;
    std::string _out;
    bool _closed = false;
};

} // namespace

bool WebSocketLink::Wanted(const http::request<http::string_body>& request, const std::string& path) {
    return path == PATH && websocket::is_upgrade(request);
}

void WebSocketLink::Start(tcp::socket socket, http::request<http::string_body> request, PeerLimit::Slot slot,
                          Api& api, Metrics& metrics, const Options& options) {
    auto session = std::make_shared<Session>(std::move(socket), std::move(slot), api, metrics, options);
    session->Start(std::move(request));
}

} // namespace tessaly::server
