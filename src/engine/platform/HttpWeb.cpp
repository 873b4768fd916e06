// HTTP in the browser: the browser's fetch, through Emscripten's fetch library. The calls block the
// calling worker thread (synchronous fetches are allowed off the page's main thread); relative
// links resolve against the page, so the game reaches the server that served it.
#include "engine/platform/Http.h"

#include <emscripten/fetch.h>

#include <cstring>
#include <vector>

namespace engine {
namespace {

HttpResult Perform(const std::string& url, const std::string* postBody, const HttpOptions& options) {
    HttpResult result;
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, postBody ? "POST" : "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_SYNCHRONOUS | EMSCRIPTEN_FETCH_REPLACE;
    // The browser has one time-out for the whole exchange: the connect time and the longest
    // transfer pause together bound it.
    attr.timeoutMSecs = static_cast<unsigned long>(options.connectTimeoutMs + options.transferTimeoutMs);
    std::vector<const char*> headers;
    if (postBody) {
        attr.requestData = postBody->data();
        attr.requestDataSize = postBody->size();
        if (!options.contentType.empty()) {
            headers.push_back("Content-Type");
            headers.push_back(options.contentType.c_str());
        }
    }
    headers.push_back(nullptr);
    attr.requestHeaders = headers.data();

    emscripten_fetch_t* fetch = emscripten_fetch(&attr, url.c_str());
    if (!fetch) {
        result.error = "could not start an HTTP request";
        return result;
    }
    result.status = fetch->status;
    if (fetch->readyState != 4 || fetch->status == 0) {
        result.error = fetch->statusText[0] ? std::string(fetch->statusText) : std::string("no response");
        result.status = 0;
        emscripten_fetch_close(fetch);
        return result;
    }
    if (result.status < 200 || result.status > 299) {
        result.error = "HTTP status " + std::to_string(result.status);
        emscripten_fetch_close(fetch);
        return result;
    }
    result.body.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
    emscripten_fetch_close(fetch);
    if (options.onProgress) options.onProgress(1.f);
    result.ok = true;
    return result;
}

} // namespace

HttpResult Http::Get(const std::string& url, const HttpOptions& options) {
    return Perform(url, nullptr, options);
}

HttpResult Http::Post(const std::string& url, const std::string& body, const HttpOptions& options) {
    return Perform(url, &body, options);
}

} // namespace engine
