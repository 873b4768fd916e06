#pragma once
// A small client of our own for the server tests: plain POSIX sockets, nothing of the game's
// transport, so the server is checked on its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessaly::server::test {

// A connected socket closed on destruction. `from` picks the local loopback address (127.0.0.1
// by default): the server limits the connections of one peer address.
class Conn {
public:
    explicit Conn(int port, const char* from = nullptr) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            if (::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                ::close(_fd);
                _fd = -1;
                return;
            }
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(_fd);
            _fd = -1;
        }
    }
    ~Conn() {
        if (_fd >= 0) ::close(_fd);
    }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    bool Ok() const { return _fd >= 0; }
    bool Send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Everything until the peer closes, or nullopt when nothing ends within `timeoutMs`.
    std::optional<std::string> ReadToEnd(int timeoutMs = 10000) {
        std::string out;
        char buffer[65536];
        for (;;) {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
            ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
            if (n < 0) return out;   // reset by the peer counts as closed
            if (n == 0) return out;
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    int Fd() const { return _fd; }

private:
    int _fd = -1;
};

inline std::string Header(std::uint64_t length) {
    std::string h(10, '\0');
    for (int i = 9; i >= 0; --i) {
        h[i] = static_cast<char>(length % 10);
        length /= 10;
    }
    return h;
}

inline std::string Frame(const std::string& body) { return Header(body.size()) + body; }

// Reads a reply frame; nullopt when the bytes are not one whole frame.
inline std::optional<std::string> Unframe(const std::string& bytes) {
    if (bytes.size() < 10) return std::nullopt;
    std::uint64_t length = 0;
    for (int i = 0; i < 10; ++i) length = length * 10 + static_cast<unsigned char>(bytes[i]);
    if (bytes.size() != 10 + length) return std::nullopt;
    return bytes.substr(10);
}

// One exchange over the socket link; a null JSON when no whole reply frame came back.
inline nlohmann::json SocketExchange(int port, const nlohmann::json& request) {
    Conn c(port);
    if (!c.Ok() || !c.Send(Frame(request.dump()))) return nullptr;
    auto bytes = c.ReadToEnd();
    auto body = bytes ? Unframe(*bytes) : std::nullopt;
    if (!body) return nullptr;
    return nlohmann::json::parse(*body, nullptr, false);
}

struct HttpReply {
    int status = 0;
    std::string headers;
    std::string body;
};

// One HTTP/1.1 request with "Connection: close"; status 0 when no reply came.
inline HttpReply Http(int port, const std::string& method, const std::string& path, const std::string& body = "",
                      const std::string& contentType = "application/json") {
    HttpReply r;
    Conn c(port);
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (method == "POST")
        request += "Content-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    if (!c.Ok() || !c.Send(request)) return r;
    auto bytes = c.ReadToEnd();
    if (!bytes) return r;
    std::size_t end = bytes->find("\r\n\r\n");
    if (end == std::string::npos || bytes->rfind("HTTP/1.1 ", 0) != 0) return r;
    r.status = std::stoi(bytes->substr(9, 3));
    r.headers = bytes->substr(0, end);
    r.body = bytes->substr(end + 4);
    return r;
}

// One exchange over the HTTP API in the game's form: "json=" and the JSON text as it is.
inline nlohmann::json HttpExchange(int port, const nlohmann::json& request) {
    HttpReply r = Http(port, "POST", "/tessaly/api/v1/", "json=" + request.dump());
    if (r.status != 200) return nullptr;
    return nlohmann::json::parse(r.body, nullptr, false);
}

} // namespace tessaly::server::test
