#include "server/HttpServer.h"

#include <chrono>

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>

#include "server/Frame.h"
#include "server/Log.h"
#include "server/Text.h"

namespace tessaly::server {

namespace {

// Each keep-alive connection holds one thread while it is open, so the pool is wide.
constexpr std::size_t MIN_THREADS = 128;

std::string Peer(const httplib::Request& req) { return "http " + req.remote_addr + ":" + std::to_string(req.remote_port); }

void SendFile(httplib::Response& res, std::shared_ptr<const Content::File> file) {
    std::size_t size = file->bytes.size();
    const std::string type = file->contentType;
    res.set_content_provider(size, type, [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(file->bytes.data() + offset, length);
    });
}

} // namespace

HttpServer::HttpServer(const Options& options, Api& api, Content& content)
    : _options(options), _api(api), _content(content), _server(std::make_unique<httplib::Server>()) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Listen(const std::string& address, int port, std::string& error) {
    std::size_t threads = std::max<std::size_t>(MIN_THREADS, static_cast<std::size_t>(_options.threads));
    _server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    time_t sec = _options.frameTimeoutMs / 1000;
    time_t usec = (_options.frameTimeoutMs % 1000) * 1000;
    _server->set_read_timeout(sec, usec);
    _server->set_write_timeout(sec, usec);
    _server->set_keep_alive_max_count(1000);
    _server->set_keep_alive_timeout(5);
    _server->set_payload_max_length(Frame::MAX_BODY + 5);
    _server->set_tcp_nodelay(true);
    _server->set_socket_options([this](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        _listenSocket = sock;
    });
    Routes();
    bool ok;
    if (port == 0) {
        _port = _server->bind_to_any_port(address);
        ok = _port > 0;
    } else {
        ok = _server->bind_to_port(address, port);
        _port = port;
    }
    if (!ok) {
        error = "cannot listen for HTTP on " + address + ":" + std::to_string(port);
        return false;
    }
    // The library listens with a tiny backlog; many clients connecting at once need a longer queue.
    if (_listenSocket >= 0) ::listen(_listenSocket, SOMAXCONN);
    return true;
}

void HttpServer::Start() {
    _listening = true;
    _thread = std::thread([this] {
        _server->listen_after_bind();
        _listening = false;
    });
    // The library's stop() does nothing until its accept loop runs; a stop that came sooner would
    // leave the loop waiting for a connection forever. Return once the loop is up (or has ended).
    while (_listening && !_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpServer::Stop() {
    if (_thread.joinable()) {
        _server->stop();
        _thread.join();
    }
}

void HttpServer::Routes() {
    auto api = [this](const httplib::Request& req, httplib::Response& res) {
        std::string body;
        if (req.has_param("json")) {
            body = req.get_param_value("json");   // a form-encoded body, decoded by the library
        } else if (req.body.rfind("json=", 0) == 0) {
            body = req.body.substr(5);            // the game's form: "json=" and the JSON as it is
        } else {
            Log(Peer(req) + ": API body does not start with \"json=\"; answered 400");
            res.status = 400;
            res.set_content(R"({"response":-100,"message":"The body must be json= followed by the request."})",
                            "application/json");
            return;
        }
        bool malformed = false;
        std::string reply = _api.Handle(body, [&req] { return Peer(req); }, &malformed);
        if (malformed) res.status = 400;
        res.set_content(reply, "application/json; charset=utf-8");
    };
    _server->Post(R"(/(?:[A-Za-z0-9_.\-]+/)*v1/?)", api);

    auto song = [this](const std::string& relative, httplib::Response& res) {
        auto path = _content.Resolve(relative);
        auto file = path ? _content.Load(*path) : nullptr;
        if (!file) {
            res.status = 404;
            res.set_content("Not found\n", "text/plain");
            return;
        }
        SendFile(res, file);
    };
    _server->Get(R"(/tessaly/sound/Music-([1-9][0-9]{0,8})\.mp3)", [song](const httplib::Request& req, httplib::Response& res) {
        song("tessaly/sound/Music-" + req.matches[1].str() + ".mp3", res);
    });
    _server->Get(R"(/tessaly/notes/([1-9][0-9]{0,8})-(easy|hard)\.txt)",
                 [song](const httplib::Request& req, httplib::Response& res) {
                     song("tessaly/notes/" + req.matches[1].str() + "-" + req.matches[2].str() + ".txt", res);
                 });

    // The game's connectivity probe counts a reply as online when its body has at least one byte.
    _server->Get(PROBE_PATH, [](const httplib::Request&, httplib::Response& res) {
        res.set_content("online\n", "text/plain");
    });

    auto country = [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(nlohmann::json{{"countryCode", _options.country}}.dump(), "application/json");
    };
    _server->Get(R"(/json/?)", country);
    _server->Post(R"(/json/?)", country);

    _server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content(std::to_string(res.status) + "\n", "text/plain");
    });
}

} // namespace tessaly::server
