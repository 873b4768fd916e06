#include "server/GameServer.h"

#include "server/Log.h"

namespace tessaly::server {

GameServer::GameServer(Options options) : _options(std::move(options)) {}

GameServer::~GameServer() { Stop(); }

bool GameServer::Start(std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path data = fs::weakly_canonical(fs::absolute(_options.data, ec), ec);
    fs::path content = fs::weakly_canonical(fs::absolute(_options.content, ec), ec);
    if (IsWithin(data, content) || IsWithin(content, data)) {
        error = "the data folder " + _options.data.string() + " and the content folder " + _options.content.string() +
                " lie one inside the other: the account database would be served as content";
        return false;
    }
    _accounts = AccountStore::Open(_options.database, _options.data, error, _options.databaseTimeoutMs);
    if (!_accounts) return false;
    if (!fs::is_directory(_options.content, ec))
        Log("content folder " + _options.content.string() + " does not exist yet: the catalog is empty");
    _content = std::make_unique<Content>(_options.content, _options.data);
    _budget = std::make_unique<ReplyBudget>(_options.replyMemory);
    _api = std::make_unique<Api>(_options, *_accounts, *_content, *_budget, &_metrics);
    _limit = std::make_shared<PeerLimit>(_options.maxPerAddress);

    unsigned count = _options.threads > 0 ? static_cast<unsigned>(_options.threads)
                                          : std::max(2u, std::thread::hardware_concurrency());
    std::vector<asio::io_context*> contexts;
    for (unsigned i = 0; i < count; ++i) {
        _contexts.push_back(std::make_unique<asio::io_context>(1));
        contexts.push_back(_contexts.back().get());
    }
    _socket = std::make_unique<SocketServer>(contexts, _options, *_api, _limit, _metrics);
    if (!_socket->Listen(_options.bind, _options.port, error)) return false;
    HttpServer::Operators operators{[this] { return MetricsText(); }, [this] { return _accounts->Healthy(); }};
    _http = std::make_unique<HttpServer>(contexts, _options, *_api, *_content, _limit, _metrics, std::move(operators));
    if (!_http->Listen(_options.bind, _options.httpPort, error)) return false;

    for (auto& context : _contexts) {
        _work.push_back(asio::make_work_guard(*context));
        _threads.emplace_back([io = context.get()] { io->run(); });
    }
    return true;
}

void GameServer::Stop() {
    if (_http) _http->Stop();
    if (_socket) _socket->Close();
    _work.clear();
    for (auto& context : _contexts) context->stop();
    for (auto& t : _threads) t.join();
    _threads.clear();
    if (_api) _api->Stop();
    // Writes still queued finish now; their replies go to stopped contexts and are dropped with them.
    if (_accounts) _accounts->Stop();
}

} // namespace tessaly::server

namespace tessaly::server {

std::string GameServer::MetricsText() const {
    std::string socket = std::to_string(OpenSocketConnections()), http = std::to_string(OpenHttpConnections());
    return _metrics.Text("# HELP tessaly_open_connections Connections open now, by link.\n"
                         "# TYPE tessaly_open_connections gauge\n"
                         "tessaly_open_connections{link=\"socket\"} " + socket + "\n"
                         "tessaly_open_connections{link=\"http\"} " + http + "\n"
                         "# HELP tessaly_database_errors_total Database statements or transactions that failed.\n"
                         "# TYPE tessaly_database_errors_total counter\n"
                         "tessaly_database_errors_total " + std::to_string(_accounts ? _accounts->Errors() : 0) + "\n"
                         "# HELP tessaly_reply_memory_bytes Bytes of the reply budget that replies in flight hold.\n"
                         "# TYPE tessaly_reply_memory_bytes gauge\n"
                         "tessaly_reply_memory_bytes " + std::to_string(ReplyMemoryHeld()) + "\n");
}

} // namespace tessaly::server
