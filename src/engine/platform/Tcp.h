#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// A blocking TCP client connection. Call from a worker thread. Every wait is bounded: the connect by
// its own time-out, sends and receives by the time-outs set with SetTimeouts. Move-only; the
// destructor closes the connection.
class Tcp {
public:
    Tcp() = default;
    ~Tcp();
    Tcp(Tcp&& other) noexcept;
    Tcp& operator=(Tcp&& other) noexcept;
    Tcp(const Tcp&) = delete;
    Tcp& operator=(const Tcp&) = delete;

    // Resolves host (name or numeric address) and connects to the first address that answers
    // within timeoutMs in all. False when none did; TimedOut() tells a time-out from a refusal.
    bool Connect(const std::string& host, int port, int timeoutMs);
    // Send and receive time-outs in milliseconds (0 = wait forever).
    bool SetTimeouts(int sendMs, int receiveMs);
    // Sends every byte or fails.
    bool SendAll(std::string_view bytes);
    // Receives up to size bytes: the count (> 0), 0 when the peer ended the stream, -1 on an error
    // or a time-out.
    long Receive(char* buffer, std::size_t size);
    void Close();

    bool IsOpen() const { return _fd >= 0; }
    bool TimedOut() const { return _timedOut; }
    // What went wrong in the last failed call, for the log.
    const std::string& LastError() const { return _error; }

private:
    bool Fail(const std::string& what, int err);

    int _fd = -1;
    bool _timedOut = false;
    std::string _error;
};

} // namespace engine
