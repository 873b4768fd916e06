#include "server/GameServer.h"

#include "server/Log.h"

namespace tessaly::server {

GameServer::GameServer(Options options) : _options(std::move(options)) {}

GameServer::~GameServer() { Stop(); }

bool GameServer::Start(std::string& error) {
    _accounts = AccountStore::Open(_options.data, error);
    if (!_accounts) return false;
    std::error_code ec;
    if (!std::filesystem::is_directory(_options.content, ec))
        Log("content folder " + _options.content.string() + " does not exist yet: the catalog is empty");
    _content = std::make_unique<Content>(_options.content);
    _api = std::make_unique<Api>(_options, *_accounts, *_content);

    _socket = std::make_unique<SocketServer>(_io, _options, *_api);
    if (!_socket->Listen(_options.bind, _options.port, error)) return false;
    _http = std::make_unique<HttpServer>(_options, *_api, *_content);
    if (!_http->Listen(_options.bind, _options.httpPort, error)) return false;

    _work = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(_io.get_executor());
    unsigned count = _options.threads > 0 ? static_cast<unsigned>(_options.threads)
                                          : std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) _threads.emplace_back([this] { _io.run(); });
    _http->Start();
    return true;
}

void GameServer::Stop() {
    if (_http) _http->Stop();
    if (_socket) _socket->Close();
    _work.reset();
    _io.stop();
    for (auto& t : _threads) t.join();
    _threads.clear();
}

} // namespace tessaly::server
