#include "engine/platform/Tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

bool SetBlocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

timeval ToTimeval(int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

// Connects fd to addr, waiting at most remainingMs. Returns 0, or the errno of the failure
// (ETIMEDOUT when the time ran out).
int ConnectWithin(int fd, const addrinfo* addr, long remainingMs) {
    if (!SetBlocking(fd, false)) return errno;
    int rc = ::connect(fd, addr->ai_addr, addr->ai_addrlen);
    if (rc != 0 && errno != EINPROGRESS) return errno;
    if (rc != 0) {
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, static_cast<int>(remainingMs));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) return ETIMEDOUT;
        if (ready < 0) return errno;
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
        if (err != 0) return err;
    }
    if (!SetBlocking(fd, true)) return errno;
    return 0;
}

} // namespace

Tcp::~Tcp() { Close(); }

Tcp::Tcp(Tcp&& other) noexcept
    : _fd(std::exchange(other._fd, -1)), _timedOut(other._timedOut), _error(std::move(other._error)) {}

Tcp& Tcp::operator=(Tcp&& other) noexcept {
    if (this != &other) {
        Close();
        _fd = std::exchange(other._fd, -1);
        _timedOut = other._timedOut;
        _error = std::move(other._error);
    }
    return *this;
}

bool Tcp::Fail(const std::string& what, int err) {
    _timedOut = err == ETIMEDOUT || err == EAGAIN || err == EWOULDBLOCK;
    _error = what + ": " + (_timedOut ? std::string("timed out") : std::string(std::strerror(err)));
    return false;
}

bool Tcp::Connect(const std::string& host, int port, int timeoutMs) {
    Close();
    _timedOut = false;
    _error.clear();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        _error = "cannot resolve " + host + ": " + gai_strerror(rc);
        return false;
    }

    int lastErr = ECONNREFUSED;
    for (addrinfo* a = found; a; a = a->ai_next) {
        long remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0) {
            lastErr = ETIMEDOUT;
            break;
        }
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastErr = errno;
            continue;
        }
        int err = ConnectWithin(fd, a, remaining);
        if (err == 0) {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            _fd = fd;
            break;
        }
        ::close(fd);
        lastErr = err;
    }
    freeaddrinfo(found);
    if (_fd < 0) return Fail("connect to " + host + ":" + service, lastErr);
    return true;
}

bool Tcp::SetTimeouts(int sendMs, int receiveMs) {
    if (_fd < 0) {
        _error = "not connected";
        return false;
    }
    timeval send = ToTimeval(sendMs);
    timeval receive = ToTimeval(receiveMs);
    if (setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send) != 0 ||
        setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive) != 0) {
        return Fail("set time-outs", errno);
    }
    return true;
}

bool Tcp::SendAll(std::string_view bytes) {
    if (_fd < 0) {
        _error = "not connected";
        return false;
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a closed peer gives EPIPE here instead of killing the process.
        ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail("send", errno);
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

long Tcp::Receive(char* buffer, std::size_t size) {
    if (_fd < 0) {
        _error = "not connected";
        return -1;
    }
    for (;;) {
        ssize_t n = ::recv(_fd, buffer, size, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        Fail("receive", errno);
        return -1;
    }
}

void Tcp::Close() {
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

} // namespace engine
