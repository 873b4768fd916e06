#include "server/HttpServer.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <optional>

#include "server/Frame.h"
#include "server/HandleOn.h"
#include "server/LinkConnection.h"
#include "server/Log.h"
#include "server/Text.h"
#include "server/WebSocketLink.h"

namespace tessaly::server {

namespace http = boost::beast::http;

namespace {

const char* Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX sequences (and, in form values, "+" for a space) decoded; a broken sequence stays as it is.
std::string UrlDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool ApiFolderChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
}

// "/v1", "/v1/", or the same under folders of letters, digits, "_", "." and "-" ("/tessaly/api/v1/").
bool IsApiPath(std::string_view path) {
    if (path.ends_with('/')) path.remove_suffix(1);
    if (!path.ends_with("/v1")) return false;
    path.remove_suffix(2);   // leaves the folders, each followed by "/"
    if (!path.starts_with('/')) return false;
    std::size_t run = 0;     // characters of the current folder's name
    for (char c : path.substr(1)) {
        if (c == '/') {
            if (run == 0) return false;
            run = 0;
        } else if (ApiFolderChar(c)) {
            ++run;
        } else {
            return false;
        }
    }
    return run == 0;
}

// A song id as a path writes it: 1 to 9 digits, the first not 0. The rest of `text` after it.
std::optional<std::string_view> SongIdAt(std::string_view text, std::string& id) {
    std::size_t n = 0;
    while (n < text.size() && n < 10 && text[n] >= '0' && text[n] <= '9') ++n;
    if (n == 0 || n > 9 || text[0] == '0') return std::nullopt;
    id = std::string(text.substr(0, n));
    return text.substr(n);
}

// "tessaly/sound/Music-<id>.mp3" for "/tessaly/sound/Music-<id>.mp3".
std::optional<std::string> SoundFile(std::string_view path) {
    constexpr std::string_view start = "/tessaly/sound/Music-";
    if (!path.starts_with(start)) return std::nullopt;
    std::string id;
    auto rest = SongIdAt(path.substr(start.size()), id);
    if (!rest || *rest != ".mp3") return std::nullopt;
    return "tessaly/sound/Music-" + id + ".mp3";
}

// "tessaly/notes/<id>-<level>.txt" for "/tessaly/notes/<id>-easy.txt" or "-hard.txt".
std::optional<std::string> NotesFile(std::string_view path) {
    constexpr std::string_view start = "/tessaly/notes/";
    if (!path.starts_with(start)) return std::nullopt;
    std::string id;
    auto rest = SongIdAt(path.substr(start.size()), id);
    if (!rest || (*rest != "-easy.txt" && *rest != "-hard.txt")) return std::nullopt;
    return "tessaly/notes/" + id + std::string(*rest);
}

} // namespace

std::optional<std::string> ApiBody(const std::string& body, bool formEncoded) {
    std::string_view value;
    if (body.rfind("json=", 0) == 0) {
        value = std::string_view(body).substr(5);
        // The game sends the JSON text as it is. A form encoder never leaves "{" or a quote
        // unencoded, so text that reads as JSON is never a form-encoded value.
        if (nlohmann::json::accept(value)) return std::string(value);
        if (formEncoded) value = value.substr(0, value.find('&'));
    } else if (std::size_t at = body.find("&json="); formEncoded && at != std::string::npos) {
        value = std::string_view(body).substr(at + 6);
        value = value.substr(0, value.find('&'));
    } else {
        return std::nullopt;
    }
    return UrlDecode(value, true);
}

// One HTTP connection: read a request's headers, then its body, answer, and wait for the next
// request while the peer keeps the connection. Every step runs on the connection's io_context.
class HttpServer::Session : public LinkConnection<Session> {
public:
    Session(tcp::socket socket, HttpServer& owner, PeerLimit::Slot slot)
        : LinkConnection(std::move(socket), "http", owner._counters, std::move(slot), owner._metrics), _owner(owner),
          _options(owner._options) {}

    void Start() { ReadHeader(); }

private:
    using Parser = http::request_parser<http::string_body>;

    void ReadHeader() {
        _parser.emplace();
        _parser->body_limit(Frame::MAX_BODY + 5);
        _headOnly = false;
        _label = "bad_http";
        _started = std::chrono::steady_clock::now();
        Arm(_options.headerTimeoutMs, "waiting for its request headers");
        auto self = shared_from_this();
        http::async_read_header(_socket, _buffer, *_parser, [self](ErrorCode ec, std::size_t) {
            if (self->Closed()) return;
            if (ec) return self->Failed(ec);
            self->OnHeader();
        });
    }

    void OnHeader() {
        auto& request = _parser->get();
        auto expect = request.find(http::field::expect);
        if (expect != request.end() && boost::beast::iequals(expect->value(), "100-continue") && !_parser->is_done()) {
            // curl waits a second for this before it sends a body of more than 1 KiB.
            static const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
            auto self = shared_from_this();
            Arm(_options.frameTimeoutMs, "writing 100 Continue");
            return asio::async_write(_socket, asio::buffer(go), [self](ErrorCode ec, std::size_t) {
                if (self->Closed()) return;
                if (ec) return self->Close();
                self->ReadBody();
            });
        }
        ReadBody();
    }

    void ReadBody() {
        if (_parser->is_done()) return Route();
        Arm(_options.frameTimeoutMs, "reading its request body");
        auto self = shared_from_this();
        http::async_read(_socket, _buffer, *_parser, [self](ErrorCode ec, std::size_t) {
            if (self->Closed()) return;
            if (ec) return self->Failed(ec);
            self->Route();
        });
    }

    void Failed(ErrorCode ec) {
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::operation_aborted) {
            if (_buffer.size() > 0 || ec != http::error::end_of_stream)
                Log(Peer() + ": connection ended inside a request (" + ec.message() + ")");
            return Close();
        }
        _keepAlive = false;
        _owner._metrics.Refused("bad_http");
        if (ec == http::error::body_limit) {
            Log(Peer() + ": request body over 10 MiB; answered 413");
            return Plain(413, "413\n", "text/plain");
        }
        Log(Peer() + ": unreadable HTTP request (" + ec.message() + "); answered 400");
        Plain(400, "400\n", "text/plain");
    }

    void Route() {
        auto& request = _parser->get();
        _keepAlive = _keepAlive && request.keep_alive() && ++_served < MAX_REQUESTS_PER_CONNECTION;
        std::string_view target = request.target();
        std::string path = UrlDecode(target.substr(0, target.find('?')), false);
        http::verb method = request.method();
        bool get = method == http::verb::get || method == http::verb::head;
        _headOnly = method == http::verb::head;

        _started = std::chrono::steady_clock::now();
        _label = nullptr;   // an API request is counted by HandleOn, with its request code
        if (method == http::verb::post && IsApiPath(path)) return Api(request);
        _label = "websocket";
        if (WebSocketLink::Wanted(request, path)) return Upgrade();
        _label = "song";
        if (auto file = get ? SoundFile(path) : std::nullopt) return Song(*file);
        if (auto file = get ? NotesFile(path) : std::nullopt) return Song(*file);
        // The game's connectivity probe counts a reply as online when its body has at least one byte.
        _label = "probe";
        if (get && path == PROBE_PATH) return Plain(200, "online\n", "text/plain");
        _label = "country";
        if ((get || method == http::verb::post) && (path == "/json" || path == "/json/"))
            return Plain(200, nlohmann::json{{"countryCode", _options.country}}.dump(), "application/json");
        _label = "metrics";
        if (get && path == METRICS_PATH && _owner._operators.metrics)
            return Plain(200, _owner._operators.metrics(), "text/plain; version=0.0.4; charset=utf-8");
        _label = "healthz";
        if (get && path == HEALTH_PATH && _owner._operators.healthy) {
            if (_owner._operators.healthy()) return Plain(200, "ok\n", "text/plain");
            Log(Peer() + ": health check: the database does not answer; answered 503");
            return Plain(503, "the database does not answer\n", "text/plain");
        }
        _label = "web";
        if (get && _owner._site) {
            auto field = [&](http::field f) { auto it = request.find(f); return it == request.end() ? std::string() : std::string(it->value()); };
            if (auto page = _owner._site->Get(path, field(http::field::accept_encoding), field(http::field::if_none_match))) {
                Reply reply;
                reply.text = std::move(page->body);
                return Send(page->status, page->type, std::move(reply), page->headers);
            }
        }
        _label = "not_found";
        Plain(404, "404\n", "text/plain");
    }

    // The browser's socket link takes the connection over.
    void Upgrade() {
        _owner._metrics.Request(Metrics::Link::Http, _label, 101,
                                std::chrono::duration<double>(std::chrono::steady_clock::now() - _started).count());
        auto [socket, slot] = HandOver();
        WebSocketLink::Start(std::move(socket), _parser->release(), std::move(slot), _owner._api, _owner._metrics,
                             _options);
    }

    void Api(const http::request<http::string_body>& request) {
        auto type = request.find(http::field::content_type);
        bool form = type != request.end() &&
                    boost::beast::iequals(type->value().substr(0, 33), "application/x-www-form-urlencoded");
        std::optional<std::string> body = ApiBody(request.body(), form);
        if (!body) {
            Log(Peer() + ": API body does not start with \"json=\"; answered 400");
            return Plain(400, R"({"response":-100,"message":"The body must be json= followed by the request."})",
                         "application/json");
        }
        // The Api answers in its own time (at worst -100 once the database's deadline has passed):
        // no deadline of the peer's runs meanwhile.
        Disarm();
        auto self = shared_from_this();
        HandleOn(Executor(), _owner._api, *body, [self] { return self->Peer(); }, _owner._metrics, Metrics::Link::Http,
                 [self](Reply reply) { self->Answer(std::move(reply)); });
    }

    void Answer(Reply reply) {
        if (Closed()) return;
        int status = reply.malformed ? 400 : 200;
        Send(status, "application/json; charset=utf-8", std::move(reply));
    }

    void Song(const std::string& relative) {
        auto path = _owner._content.Resolve(relative);
        auto file = path ? _owner._content.Load(*path) : nullptr;
        if (!file) return Plain(404, "Not found\n", "text/plain");
        Reply reply;
        reply.raw = true;
        std::string type = file->contentType;
        reply.file = std::move(file);
        Send(200, type, std::move(reply));
    }

    void Plain(int status, std::string text, const char* type) {
        Reply reply;
        reply.text = std::move(text);
        Send(status, type, std::move(reply));
    }

    void Send(int status, const std::string& type, Reply reply, const std::string& headers = {}) {
        if (_label)
            _owner._metrics.Request(Metrics::Link::Http, _label, status,
                                    std::chrono::duration<double>(std::chrono::steady_clock::now() - _started).count());
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\nContent-Type: " + type +
                           "\r\nContent-Length: " + std::to_string(reply.Size()) + "\r\n" + headers +
                           (_keepAlive ? "Keep-Alive: timeout=" + std::to_string(_options.headerTimeoutMs / 1000) + ", max=" +
                                             std::to_string(MAX_REQUESTS_PER_CONNECTION) + "\r\n"
                                       : std::string("Connection: close\r\n")) +
                           "\r\n";
        if (_headOnly) reply = Reply{};
        _reply = ReplyStream(std::move(head), std::move(reply));
        _parser.reset();
        Arm(_options.frameTimeoutMs, "writing its reply");
        Write();
    }

    void Write() {
        if (_reply.Finished()) return Sent();
        std::string_view pending = _reply.Pending();
        Count(_reply.Buffered());
        auto self = shared_from_this();
        _socket.async_write_some(asio::buffer(pending.data(), pending.size()), [self](ErrorCode ec, std::size_t n) {
            if (self->Closed()) return;
            if (ec) {
                Log(self->Peer() + ": connection ended while the reply was written (" + ec.message() + ")");
                return self->Close();
            }
            self->_reply.Consume(n);
            // A song takes a while on a slow line: the deadline is for taking nothing at all.
            if (n > 0 && !self->_reply.Finished()) self->Arm(self->_options.frameTimeoutMs, "without taking its reply");
            self->Write();
        });
    }

    void Sent() {
        _reply = ReplyStream();
        Count(0);
        if (_keepAlive) return ReadHeader();
        ErrorCode ignored;
        _socket.shutdown(tcp::socket::shutdown_send, ignored);
        Close();
    }

    HttpServer& _owner;
    const Options& _options;
    boost::beast::flat_buffer _buffer;       // bytes read past the current request stay here
    std::optional<Parser> _parser;
    bool _keepAlive = true;
    bool _headOnly = false;
    const char* _label = "bad_http";         // the metrics' name of a request not for the API
    std::chrono::steady_clock::time_point _started = std::chrono::steady_clock::now();
    int _served = 0;
};

HttpServer::HttpServer(std::vector<asio::io_context*> contexts, const Options& options, Api& api, Content& content,
                       std::shared_ptr<PeerLimit> limit, Metrics& metrics, Operators operators)
    : _options(options), _api(api), _content(content), _metrics(metrics), _operators(std::move(operators)),
      _listener(std::move(contexts), std::move(limit), "http", metrics, [this](tcp::socket socket, PeerLimit::Slot slot) {
          auto session = std::make_shared<Session>(std::move(socket), *this, std::move(slot));
          asio::post(session->Executor(), [session] { session->Start(); });
      }) {}

} // namespace tessaly::server
