#pragma once
// Small servers on loopback with ephemeral ports, for the network tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPort.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/platform/Files.h"
#include "engine/platform/HostOptions.h"
#include "engine/platform/Log.h"
#include "engine/routine/Workers.h"
#include "game/net/TransportDriver.h"

namespace tessaly::test {

// Reads exactly n bytes from fd; false at end of stream.
inline bool ReadAll(int fd, std::string& out, std::size_t n) {
    std::size_t start = out.size();
    out.resize(start + n);
    std::size_t have = 0;
    while (have < n) {
        ssize_t r = ::recv(fd, out.data() + start + have, n - have, 0);
        if (r <= 0) {
            out.resize(start + have);
            return false;
        }
        have += static_cast<std::size_t>(r);
    }
    return true;
}

inline void SendAll(int fd, std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// A frame server: reads one request frame per connection (header and body), then lets the test's
// reply function write whatever bytes it likes and closes the connection.
class FrameServer {
public:
    // Gets the request body; returns the raw bytes to send back (header included).
    using Reply = std::function<std::string(const std::string& requestBody)>;

    explicit FrameServer(Reply reply) : _reply(std::move(reply)) {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(_fd, 16);
        socklen_t len = sizeof addr;
        getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        _port = ntohs(addr.sin_port);
        _thread = std::thread([this] { Serve(); });
    }
    ~FrameServer() {
        _stop = true;
        ::shutdown(_fd, SHUT_RDWR);
        ::close(_fd);
        _thread.join();
    }

    int port() const { return _port; }
    // Every request frame received, header bytes included.
    std::vector<std::string> requests() {
        std::lock_guard lock(_mutex);
        return _requests;
    }

    // A reply frame with a correct header.
    static std::string Frame(const std::string& body) { return TransportDriver::FrameHeader(body.size()) + body; }

private:
    void Serve() {
        while (!_stop) {
            int client = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            std::string frame;
            if (ReadAll(client, frame, 10)) {
                std::size_t length = 0;
                for (int i = 0; i < 10; ++i) length = length * 10 + static_cast<unsigned char>(frame[i]);
                ReadAll(client, frame, length);
                {
                    std::lock_guard lock(_mutex);
                    _requests.push_back(frame);
                }
                SendAll(client, _reply(frame.substr(10)));
            }
            ::close(client);
        }
    }

    Reply _reply;
    int _fd = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::vector<std::string> _requests;
    std::thread _thread;
};

// An HTTP server that answers POSTs to the API path with the test's handler and keeps what came.
class ApiServer {
public:
    struct Request {
        std::string path;
        std::string contentType;
        std::string body;
    };
    using Handler = std::function<void(const Request&, httplib::Response&)>;

    explicit ApiServer(Handler handler) : _handler(std::move(handler)) {
        _server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Request r{req.path, req.get_header_value("Content-Type"), req.body};
            {
                std::lock_guard lock(_mutex);
                _requests.push_back(r);
            }
            _handler(r, res);
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // A stop before the listener runs is lost and the join would wait for ever.
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ApiServer() {
        _server.stop();
        _thread.join();
    }

    int port() const { return _port; }
    std::string url(const std::string& path = "/tessaly/api/v1/") const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }
    std::vector<Request> requests() {
        std::lock_guard lock(_mutex);
        return _requests;
    }

private:
    Handler _handler;
    httplib::Server _server;
    int _port = 0;
    std::mutex _mutex;
    std::vector<Request> _requests;
    std::thread _thread;
};

// A loopback port with nothing listening on it.
inline int ClosedPort() { return FreeLoopbackPort(); }

// Collects every log line for the test's lifetime.
class LogCapture {
public:
    LogCapture() {
        engine::Log::SetListener([this](engine::LogLevel level, std::string_view line) {
            std::lock_guard lock(_mutex);
            _lines.emplace_back(level, line);
        });
    }
    ~LogCapture() { engine::Log::SetListener(nullptr); }
    // Every line seen, whatever its level.
    std::string text() { return text(engine::LogLevel::Debug); }
    // The lines of `minimum` or above: what the log shows at that level.
    std::string text(engine::LogLevel minimum) {
        std::lock_guard lock(_mutex);
        std::string out;
        for (const auto& [level, line] : _lines) {
            if (level < minimum) continue;
            out += line;
            out += '\n';
        }
        return out;
    }

private:
    std::mutex _mutex;
    std::vector<std::pair<engine::LogLevel, std::string>> _lines;
};

// A private data folder for the test.
inline std::filesystem::path FreshDataFolder() {
    auto dir = std::filesystem::path(testing::TempDir()) /
               ("tessaly-net-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::Files::SetPersistentDataPath(dir);
    return dir;
}

// What the log shows a player or an operator while it lives: the data folder's "tessaly.log" and
// stderr. Call FreshDataFolder() first.
class LogOutput {
public:
    LogOutput() {
        engine::HostOptions options = _before;
        options.logFile = LOG_FILE;
        engine::HostOptions::Set(options);
        engine::Log::UseDataFolderFile();
        testing::internal::CaptureStderr();
    }
    ~LogOutput() {
        if (!_stopped) Stop();
    }
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;
    // Ends the capture: the file's text followed by what went to stderr.
    std::string Stop() {
        _stopped = true;
        std::string err = testing::internal::GetCapturedStderr();
        engine::Log::SetFile({});
        engine::HostOptions::Set(_before);
        return engine::Files::ReadAll(engine::Files::PersistentDataPath() / LOG_FILE).value_or("") + err;
    }

private:
    static constexpr const char* LOG_FILE = "tessaly.log";
    const engine::HostOptions _before = engine::HostOptions::Get();
    bool _stopped = false;
};

// The first piece of `secret` of `length` characters that `text` shows; empty when none.
inline std::string PieceShown(const std::string& text, const std::string& secret, std::size_t length = 4) {
    for (std::size_t i = 0; i + length <= secret.size(); ++i)
        if (text.find(secret.substr(i, length)) != std::string::npos) return secret.substr(i, length);
    return {};
}

} // namespace tessaly::test
