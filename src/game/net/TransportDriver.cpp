/*
 * Moves request text to the server over a framed TCP socket or an HTTP POST, and keeps the failure
 * counts that decide between the two. A socket exchange connects, sets timeouts, writes a ten-byte
 * length header with the body, then reads back a frame of the same shape; a failed step raises the
 * socket count and stamps the time. HTTP failures use a count and stamp of their own, and
 * findBestLink weighs these to pick the next link. The settings sit behind one mutex, while the
 * counters and the debug switch are atomics.
 */
#include "game/net/TransportDriver.h"

#include <chrono>
#include <mutex>

#include "engine/platform/Http.h"
#include "engine/platform/Log.h"

namespace tessaly {
namespace {

std::mutex gSettingsMutex;
TransportDriver::Settings gSettings;
std::atomic<bool> gDebug{false};

constexpr std::size_t kReadChunk = 64 * 1024;

void CountSocketFailure(const std::string& error) {
    TransportDriver::socketTimeouts.fetch_add(1);
    TransportDriver::lastSocketTimeout.store(TransportDriver::NowMs());
    engine::Log::Warning(engine::Log::MaskCredentials(error));
}

// Reads exactly `size` bytes into `out`; false with "EOF" or the stream's error otherwise.
bool ReadExactly(const TransportDriver::ReadSome& read, char* out, std::size_t size, std::string& error) {
    std::size_t have = 0;
    // A stream may hand over less than asked: for 10 bytes it can give 4, then 6, so the loop asks
    // again for the rest. A size of 0 succeeds without touching the stream.
    while (have < size) {
        long n = read(out + have, size - have, error);
        if (n == 0) {
            error = "EOF";
            return false;
        }
        if (n < 0) {
            // A reader may fail without giving a text; this keeps the error from being empty.
            if (error.empty()) error = "read failed";
            return false;
        }
        have += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Returns a copy made under the lock, so the caller can use the strings for a whole exchange while
// a setter replaces them.
TransportDriver::Settings TransportDriver::GetSettings() {
    std::lock_guard lock(gSettingsMutex);
    return gSettings;
}

void TransportDriver::SetServerAddress(std::string host) {
    std::lock_guard lock(gSettingsMutex);
    gSettings.serverAddress = std::move(host);
}

void TransportDriver::SetServerPort(int port) {
    std::lock_guard lock(gSettingsMutex);
    gSettings.serverPort = port;
}

void TransportDriver::SetServerLink(std::string url) {
    std::lock_guard lock(gSettingsMutex);
    gSettings.serverLink = std::move(url);
}

std::string TransportDriver::GetServerAddress() { return GetSettings().serverAddress; }

void TransportDriver::SetDebug(bool debug) { gDebug.store(debug); }
bool TransportDriver::IsDebug() { return gDebug.load(); }

// The clock is steady, so a change of the system time cannot make a failure look older or newer.
// The values have no calendar meaning and are good only for differences.
std::int64_t TransportDriver::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TransportDriver::ResetLinkState() {
    DEFAULT_LINK.store(LINK_SOCKET);
    socketTimeouts.store(0);
    httpTimeouts.store(0);
    lastSocketTimeout.store(0);
    lastHttpTimeout.store(0);
}

std::int32_t TransportDriver::findBestLink() { return findBestLink(NowMs()); }

// Works from the link used last and leaves DEFAULT_LINK alone; Exchange stores the choice. With
// six socket failures, the last 10 s ago, the answer is HTTP; once that failure is 300000 ms old,
// the count is cleared and the socket is kept.
std::int32_t TransportDriver::findBestLink(std::int64_t nowMs) {
    switch (DEFAULT_LINK.load()) {
        case LINK_SOCKET:
            if (nowMs - lastSocketTimeout.load() >= RECENT_FAILURE_MS) {
                socketTimeouts.store(0);
                return LINK_SOCKET;
            }
            if (socketTimeouts.load() < FAILURES_TO_SWITCH) return LINK_SOCKET;
            // The link being switched to starts from zero, so old failures cannot send the next
            // attempt straight back.
            httpTimeouts.store(0);
            return LINK_HTTP;
        case LINK_HTTP:
            if (nowMs - lastHttpTimeout.load() >= RECENT_FAILURE_MS) {
                httpTimeouts.store(0);
                return LINK_HTTP;
            }
            if (httpTimeouts.load() < FAILURES_TO_SWITCH) return LINK_HTTP;
            socketTimeouts.store(0);
            return LINK_SOCKET;
        default:
            return LINK_SOCKET;
    }
}

std::optional<std::string> TransportDriver::SendingJson(const DataClass& sendingData) {
    return JsonHelper::GetString(sendingData);
}

// Fills the header from its last byte backwards with raw digit values, not ASCII characters: 1234
// becomes the bytes 0 0 0 0 0 0 1 2 3 4, and 0 gives ten zero bytes.
std::string TransportDriver::FrameHeader(std::size_t length) {
    std::string header(INSECURE_PREFIX_DATA_LENGTH, '\0');
    for (std::size_t i = INSECURE_PREFIX_DATA_LENGTH; i-- > 0;) {
        header[i] = static_cast<char>(length % 10);
        length /= 10;
    }
    return header;
}

bool TransportDriver::SocketWriteInsecure(engine::Tcp& stream, std::string_view message, std::string& error) {
    // Header and body go out in one send: the peer sees the whole frame at once.
    std::string frame = FrameHeader(message.size());
    frame.append(message);
    if (!stream.SendAll(frame)) {
        error = stream.LastError();
        return false;
    }
    return true;
}

// The text stays null on each early return, so a frame cut short is reported by its error and its
// partial body is dropped.
TransportDriver::FrameRead TransportDriver::SocketReadInsecure(const ReadSome& read) {
    FrameRead result;
    unsigned char header[INSECURE_PREFIX_DATA_LENGTH];
    if (!ReadExactly(read, reinterpret_cast<char*>(header), sizeof header, result.error)) return result;

    // Each byte holds a digit value; a byte above 9 still weighs by its position. The sum of ten
    // bytes of at most 255 stays far inside int64.
    std::int64_t length = 0;
    for (unsigned char digit : header) length = length * 10 + digit;
    // The limit itself is allowed: 10485760 passes and 10485761 is refused. The test comes before
    // any memory is taken for the body.
    if (length > MAX_FRAME_LENGTH) {
        result.error = "DamagedData";
        return result;
    }

    // The body grows as it arrives, so a header that lies costs no more memory than was sent.
    std::string body;
    const auto total = static_cast<std::size_t>(length);
    // A body of 150000 bytes is read in steps of 65536, 65536 and 18928. A length of 0 skips the
    // loop and yields an empty text, which is not the same as null.
    while (body.size() < total) {
        std::size_t have = body.size();
        std::size_t chunk = std::min(kReadChunk, total - have);
        body.resize(have + chunk);
        if (!ReadExactly(read, body.data() + have, chunk, result.error)) return result;
    }
    result.text = std::move(body);
    return result;
}

TransportDriver::FrameRead TransportDriver::SocketReadInsecure(engine::Tcp& stream) {
    return SocketReadInsecure([&stream](char* buffer, std::size_t size, std::string& error) -> long {
        long n = stream.Receive(buffer, size);
        // Only a negative count carries an error text; 0 passes through and ReadExactly turns it
        // into "EOF".
        if (n < 0) error = stream.LastError();
        return n;
    });
}

std::optional<std::string> TransportDriver::ExchangeTextBySocket(const std::optional<std::string>& json) {
    const Settings settings = GetSettings();
    engine::Tcp stream;
    if (!stream.Connect(settings.serverAddress, settings.serverPort, CONNECT_TIMEOUT_MS)) {
        CountSocketFailure(stream.TimedOut() ? std::string("Failed to connect.")
                                             : "Failed to connect. " + stream.LastError());
        return std::nullopt;
    }
    if (!stream.SetTimeouts(SOCKET_TIMEOUT_MS, SOCKET_TIMEOUT_MS)) {
        CountSocketFailure(stream.LastError());
        return std::nullopt;
    }
    if (!json) {
        CountSocketFailure("Cannot parse sending data");
        return std::nullopt;
    }
    std::string error;
    if (!SocketWriteInsecure(stream, *json, error)) {
        CountSocketFailure(error);
        return std::nullopt;
    }
    FrameRead reply = SocketReadInsecure(stream);
    // Tests whether a text is present, not whether it has content, so an empty reply body still
    // counts as success.
    if (!reply.text) {
        CountSocketFailure(reply.error);
        return std::nullopt;
    }
    return reply.text;
}

TransportDriver::HttpReply TransportDriver::ConnectHttp(const std::string& urlString, const std::string& requestMethod,
                                                        const std::optional<std::string>& payload) {
    HttpReply reply;
    // An empty method means POST. Anything else is turned down before the network is used.
    if (!requestMethod.empty() && requestMethod != "POST") {
        reply.error = "unsupported request method " + requestMethod;
        return reply;
    }
    engine::HttpOptions options;
    options.connectTimeoutMs = HTTP_RESPONSE_TIMEOUT_MS;
    options.transferTimeoutMs = HTTP_TRANSFER_TIMEOUT_MS;
    options.contentType = "application/json";
    // The body is "json=" and the JSON text exactly as written, not URL-encoded.
    engine::HttpResult result = engine::Http::Post(urlString, "json=" + payload.value_or(""), options);
    if (!result.ok) {
        reply.error = result.error;
        return reply;
    }
    reply.ok = true;
    // An empty body leaves the text null while ok stays true, so ExchangeTextByHttp returns null
    // without counting a failure.
    if (!result.body.empty()) reply.text = std::move(result.body);
    return reply;
}

TransportDriver::HttpReply TransportDriver::HttpPost(const std::string& urlString,
                                                     const std::optional<std::string>& payload) {
    return ConnectHttp(urlString, "POST", payload);
}

std::optional<std::string> TransportDriver::ExchangeTextByHttp(const std::string& url,
                                                               const std::optional<std::string>& json) {
    HttpReply reply = HttpPost(url, json);
    if (!reply.ok) {
        // HTTP failures are counted and stamped like socket failures, so that six recent ones
        // send the next attempts back to the socket.
        httpTimeouts.fetch_add(1);
        lastHttpTimeout.store(NowMs());
        engine::Log::Warning(engine::Log::MaskCredentials(reply.error + ", sent data : " + json.value_or("null")));
        return std::nullopt;
    }
    return reply.text;
}

} // namespace tessaly
