#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "server/Api.h"
#include "server/Content.h"
#include "server/Options.h"

namespace httplib {
class Server;
}

namespace tessaly::server {

// The HTTP side: the game API (POST to a path ending in "v1/" with the body "json=" and the
// envelope), the song files under tessaly/sound/ and tessaly/notes/, the connectivity probe page
// and the country lookup.
class HttpServer {
public:
    // Paths the game's build settings point at.
    static constexpr const char* API_PATH = "/tessaly/api/v1/";
    static constexpr const char* PROBE_PATH = "/generate_204";
    static constexpr const char* COUNTRY_PATH = "/json/";

    HttpServer(const Options& options, Api& api, Content& content);
    ~HttpServer();

    bool Listen(const std::string& address, int port, std::string& error);
    int Port() const { return _port; }
    // Serves on a thread of its own until Stop.
    void Start();
    void Stop();

private:
    void Routes();

    const Options& _options;
    Api& _api;
    Content& _content;
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    std::atomic<bool> _listening{false};   // the accept loop's thread has not returned yet
    int _listenSocket = -1;
    int _port = 0;
};

} // namespace tessaly::server
