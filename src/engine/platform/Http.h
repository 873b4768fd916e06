#pragma once
#include <functional>
#include <string>

namespace engine {

struct HttpResult {
    bool ok = false;          // transport succeeded and status is 200-299
    long status = 0;          // 0 when no response came
    std::string body;
    std::string error;        // what went wrong, for the log; empty when ok
};

struct HttpOptions {
    long connectTimeoutMs = 5000;     // time to connect and get the response started
    long transferTimeoutMs = 30000;   // longest pause while reading or writing
    std::string contentType;          // POST only
    // Download progress 0..1, called on the calling (worker) thread; may be null.
    std::function<void(float)> onProgress;
};

// Blocking HTTP(S) client on libcurl. Call from a worker thread, never from the main thread.
class Http {
public:
    static HttpResult Get(const std::string& url, const HttpOptions& options = {});
    static HttpResult Post(const std::string& url, const std::string& body, const HttpOptions& options = {});
};

} // namespace engine
