#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/Tcp.h"
#include "engine/routine/Routine.h"
#include "game/net/DataClass.h"
#include "game/net/JsonHelper.h"

namespace tessaly {

// Carries one request envelope to the game server and hands back the parsed reply. Two links lead
// to the same server: a TCP socket exchanging one length-prefixed frame each way, and an HTTP POST
// to the API endpoint. Before each attempt a link is chosen from the recent failures of both; a
// failed socket exchange falls back to HTTP in the same attempt. Failures never reach the caller:
// an exchange that yields nothing completes with null.
class TransportDriver {
public:
    static constexpr std::int32_t LINK_SOCKET = 1;
    static constexpr std::int32_t LINK_HTTP = 2;
    static constexpr std::size_t INSECURE_PREFIX_DATA_LENGTH = 10;
    static constexpr std::int64_t MAX_FRAME_LENGTH = 10485760;        // 10 MiB
    static constexpr int CONNECT_TIMEOUT_MS = 5000;
    static constexpr int SOCKET_TIMEOUT_MS = 15000;                   // each send and receive
    static constexpr long HTTP_RESPONSE_TIMEOUT_MS = 5000;
    static constexpr long HTTP_TRANSFER_TIMEOUT_MS = 30000;           // each read or write
    static constexpr long long FAILED_REQUEST_PAUSE_MS = 1000;
    static constexpr std::int64_t RECENT_FAILURE_MS = 300000;         // a failure is old from here on
    static constexpr std::int32_t FAILURES_TO_SWITCH = 6;

    // Where the server is. The shell sets the build's values at start-up; tests point it at
    // loopback servers. Safe from any thread.
    struct Settings {
        std::string serverAddress = "127.0.0.1";
        int serverPort = 2345;
        std::string serverLink = "http://127.0.0.1:8080/tessaly/api/v1/";
    };
    static Settings GetSettings();
    static void SetServerAddress(std::string host);
    static void SetServerPort(int port);
    static void SetServerLink(std::string url);
    static std::string GetServerAddress();
    // The game's debug switch: every attempt starts with the socket, whatever the counts say.
    static void SetDebug(bool debug);
    static bool IsDebug();

    // Main thread. Sends sendingData on a worker and calls done on the main thread with the reply,
    // or with null 1000 ms after a failed attempt (the pause holds no thread).
    template <class T>
    static void GetData(DataClass sendingData, std::function<void(std::optional<T>)> done);
    // As above, with the envelope built on the worker (a credentials envelope reads a file).
    template <class T>
    static void GetData(std::function<DataClass()> buildOnWorker, std::function<void(std::optional<T>)> done);

    // Worker thread: one attempt, blocking: the chosen link, then HTTP if the socket gave nothing.
    template <class T>
    static std::optional<T> Exchange(const DataClass& sendingData);
    template <class T>
    static std::optional<T> GetDataBySocket(const DataClass& sendingData);
    template <class T>
    static std::optional<T> GetDataByHttp(const std::string& url, const DataClass& sendingData);

    // One socket exchange of JSON text: the reply text, or null on a failure (counted, stamped,
    // logged). An empty reply body gives the empty text.
    static std::optional<std::string> ExchangeTextBySocket(const std::optional<std::string>& json);
    // One HTTP exchange of JSON text: the reply text, or null on a failure (counted, stamped,
    // logged with the sent data, credential masked).
    static std::optional<std::string> ExchangeTextByHttp(const std::string& url, const std::optional<std::string>& json);

    // The frame header for a body of `length` bytes: ten digit values, most significant first.
    static std::string FrameHeader(std::size_t length);
    // Writes one frame: header, then body. False with the error's text on failure.
    static bool SocketWriteInsecure(engine::Tcp& stream, std::string_view message, std::string& error);

    // Reads up to `size` bytes: the count, 0 at the end of the stream, or < 0 on an error (with
    // its text in `error`).
    using ReadSome = std::function<long(char* buffer, std::size_t size, std::string& error)>;
    struct FrameRead {
        std::optional<std::string> text;   // the body; set when the frame arrived whole
        std::string error;                 // "EOF", "DamagedData" or the stream's error
    };
    static FrameRead SocketReadInsecure(const ReadSome& read);
    static FrameRead SocketReadInsecure(engine::Tcp& stream);

    // POSTs "json=" followed by payload (or "json=" alone) to url and returns the reply text; a
    // response without a body gives a null text. Errors come back in `error`, not logged.
    struct HttpReply {
        bool ok = false;
        std::optional<std::string> text;
        std::string error;
    };
    static HttpReply HttpPost(const std::string& urlString, const std::optional<std::string>& payload);
    static HttpReply ConnectHttp(const std::string& urlString, const std::string& requestMethod,
                                 const std::optional<std::string>& payload);

    // Chooses the link for the next attempt and resets counts as the recent failures say.
    static std::int32_t findBestLink();
    static std::int32_t findBestLink(std::int64_t nowMs);
    // The one steady millisecond clock of the stamps and the link choice.
    static std::int64_t NowMs();

    // Link state shared by every exchange in flight. Each member is read and written on its own;
    // no lock spans several, so overlapping exchanges may interleave their updates.
    static inline std::atomic<std::int32_t> DEFAULT_LINK{LINK_SOCKET};
    static inline std::atomic<std::int32_t> socketTimeouts{0};
    static inline std::atomic<std::int32_t> httpTimeouts{0};
    static inline std::atomic<std::int64_t> lastSocketTimeout{0};
    static inline std::atomic<std::int64_t> lastHttpTimeout{0};
    // Back to the state at process start (tests).
    static void ResetLinkState();

private:
    template <class T>
    static engine::Routine GetDataRoutine(std::function<DataClass()> build, std::function<void(std::optional<T>)> done);
    static std::optional<std::string> SendingJson(const DataClass& sendingData);
};

template <class T>
std::optional<T> TransportDriver::GetDataBySocket(const DataClass& sendingData) {
    std::optional<std::string> text = ExchangeTextBySocket(SendingJson(sendingData));
    return JsonHelper::GetObject<T>(text);
}

template <class T>
std::optional<T> TransportDriver::GetDataByHttp(const std::string& url, const DataClass& sendingData) {
    std::optional<std::string> text = ExchangeTextByHttp(url, SendingJson(sendingData));
    return JsonHelper::GetObject<T>(text);
}

template <class T>
std::optional<T> TransportDriver::Exchange(const DataClass& sendingData) {
    const std::int32_t link = IsDebug() ? LINK_SOCKET : findBestLink();
    DEFAULT_LINK.store(link);
    std::optional<T> reply;
    if (link == LINK_SOCKET) reply = GetDataBySocket<T>(sendingData);
    if (!reply) reply = GetDataByHttp<T>(GetSettings().serverLink, sendingData);
    return reply;
}

template <class T>
engine::Routine TransportDriver::GetDataRoutine(std::function<DataClass()> build,
                                                std::function<void(std::optional<T>)> done) {
    // A named awaiter: GCC 12 mishandles the lifetime of a temporary one holding a capture.
    auto work = engine::OnWorker([build] { return Exchange<T>(build()); });
    std::optional<T> reply = co_await work;
    if (!reply) co_await engine::RealMs{FAILED_REQUEST_PAUSE_MS};
    if (done) done(std::move(reply));
}

template <class T>
void TransportDriver::GetData(std::function<DataClass()> buildOnWorker, std::function<void(std::optional<T>)> done) {
    engine::StartRoutine(GetDataRoutine<T>(std::move(buildOnWorker), std::move(done)));
}

template <class T>
void TransportDriver::GetData(DataClass sendingData, std::function<void(std::optional<T>)> done) {
    GetData<T>([sendingData = std::move(sendingData)] { return sendingData; }, std::move(done));
}

} // namespace tessaly
