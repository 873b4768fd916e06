// The socket link in the browser: a WebSocket to the game server's HTTP port ("/tessaly/socket"),
// whose binary messages carry the same bytes as a TCP connection to the socket port. The browser
// delivers the socket's events on the page's main thread; they fill a buffer that the blocking
// calls of the worker threads wait on, each wait bounded by its time-out.
#include "engine/platform/Tcp.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/websocket.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace engine {
namespace {

struct Link {
    std::mutex mutex;
    std::condition_variable changed;
    std::string received;
    bool open = false;
    bool ended = false;     // the server closed the link
    bool failed = false;    // the browser reported an error
    int receiveMs = 0;
};

std::mutex gLinksMutex;
std::map<int, std::shared_ptr<Link>> gLinks;

std::shared_ptr<Link> Find(int socket) {
    std::lock_guard lock(gLinksMutex);
    auto it = gLinks.find(socket);
    return it == gLinks.end() ? nullptr : it->second;
}

template <typename Change>
void Update(int socket, Change change) {
    auto link = Find(socket);
    if (!link) return;
    {
        std::lock_guard lock(link->mutex);
        change(*link);
    }
    link->changed.notify_all();
}

EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent* e, void*) {
    Update(e->socket, [](Link& l) { l.open = true; });
    return EM_TRUE;
}

EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void*) {
    Update(e->socket, [e](Link& l) { l.received.append(reinterpret_cast<const char*>(e->data), e->numBytes); });
    return EM_TRUE;
}

EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent* e, void*) {
    Update(e->socket, [](Link& l) { l.failed = true; });
    return EM_TRUE;
}

EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void*) {
    Update(e->socket, [](Link& l) { l.ended = true; });
    return EM_TRUE;
}

// The link's address: the page's own server unless a host is named.
EM_JS(char*, WebSocketUrl, (const char* host), {
    var named = UTF8ToString(host);
    var scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    var url = scheme + (named || location.host) + '/tessaly/socket';
    var size = lengthBytesUTF8(url) + 1;
    var out = _malloc(size);
    stringToUTF8(url, out, size);
    return out;
});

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

bool Tcp::Fail(const std::string& what, int) {
    _error = what + ": " + (_timedOut ? std::string("timed out") : std::string("the link failed"));
    return false;
}

bool Tcp::Connect(const std::string& host, int, int timeoutMs) {
    Close();
    _timedOut = false;
    if (!emscripten_websocket_is_supported()) return Fail("connect", 0);
    char* url = WebSocketUrl(host.c_str());
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url;
    attributes.createOnMainThread = EM_TRUE;
    EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    std::free(url);
    if (socket <= 0) return Fail("connect", 0);
    auto link = std::make_shared<Link>();
    {
        std::lock_guard lock(gLinksMutex);
        gLinks[socket] = link;
    }
    _fd = socket;
    const pthread_t page = EM_CALLBACK_THREAD_CONTEXT_MAIN_BROWSER_THREAD;
    emscripten_websocket_set_onopen_callback_on_thread(socket, nullptr, OnOpen, page);
    emscripten_websocket_set_onmessage_callback_on_thread(socket, nullptr, OnMessage, page);
    emscripten_websocket_set_onerror_callback_on_thread(socket, nullptr, OnError, page);
    emscripten_websocket_set_onclose_callback_on_thread(socket, nullptr, OnClose, page);
    std::unique_lock lock(link->mutex);
    const bool settled = link->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                                [&] { return link->open || link->failed || link->ended; });
    const bool open = link->open && !link->failed && !link->ended;
    lock.unlock();
    if (open) return true;
    _timedOut = !settled;
    Close();
    return Fail("connect", 0);
}

bool Tcp::SetTimeouts(int, int receiveMs) {
    auto link = Find(_fd);
    if (!link) return false;
    std::lock_guard lock(link->mutex);
    link->receiveMs = receiveMs;
    return true;
}

bool Tcp::SendAll(std::string_view bytes) {
    auto link = Find(_fd);
    if (!link) return Fail("send", 0);
    {
        std::lock_guard lock(link->mutex);
        if (!link->open || link->ended || link->failed) return Fail("send", 0);
    }
    if (bytes.empty()) return true;
    // The browser queues what it sends; a closed link reports an error here or on the next receive.
    std::string copy(bytes);
    if (emscripten_websocket_send_binary(_fd, copy.data(), static_cast<uint32_t>(copy.size())) != EMSCRIPTEN_RESULT_SUCCESS)
        return Fail("send", 0);
    return true;
}

long Tcp::Receive(char* buffer, std::size_t size) {
    auto link = Find(_fd);
    _timedOut = false;
    if (!link) {
        Fail("receive", 0);
        return -1;
    }
    std::unique_lock lock(link->mutex);
    auto ready = [&] { return !link->received.empty() || link->ended || link->failed; };
    if (link->receiveMs > 0) {
        if (!link->changed.wait_for(lock, std::chrono::milliseconds(link->receiveMs), ready)) {
            _timedOut = true;
            lock.unlock();
            Fail("receive", 0);
            return -1;
        }
    } else {
        link->changed.wait(lock, ready);
    }
    if (!link->received.empty()) {
        const std::size_t n = std::min(size, link->received.size());
        std::memcpy(buffer, link->received.data(), n);
        link->received.erase(0, n);
        return static_cast<long>(n);
    }
    if (link->failed) {
        lock.unlock();
        Fail("receive", 0);
        return -1;
    }
    return 0;
}

void Tcp::Close() {
    if (_fd < 0) return;
    {
        std::lock_guard lock(gLinksMutex);
        gLinks.erase(_fd);
    }
    emscripten_websocket_close(_fd, 1000, "");
    emscripten_websocket_delete(_fd);
    _fd = -1;
}

} // namespace engine
