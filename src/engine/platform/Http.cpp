/*
 * Runs one blocking HTTP request per call through libcurl's easy interface. Get and Post both end
 * in Perform, which sets up a handle and gives curl a Transfer that lives on its stack. While
 * curl_easy_perform runs, curl calls OnHeader, OnBody and OnProgress on the same thread; they
 * collect the body and note which time limit ran out. Perform then turns those notes, curl's code
 * and the HTTP status into the result.
 */
#include "engine/platform/Http.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace engine {
namespace {

// curl_global_init is not thread-safe: run it once, before the first handle.
void EnsureCurlReady() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

struct Transfer {
    std::string body;
    // Borrowed from the caller; it stays valid because Perform does not return before the transfer
    // is over.
    const HttpOptions* options = nullptr;
    bool responseStarted = false;
    bool requestSent = false;
    Clock::time_point requestSentAt;
    bool responseLate = false;
    curl_off_t lastDownloaded = 0;
    curl_off_t lastUploaded = 0;
    Clock::time_point lastActivity = Clock::now();
    bool stalled = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->body.append(data, size * count);
    // Any other count than the one received would make curl fail the transfer with a write error.
    return size * count;
}

size_t OnHeader(char*, size_t size, size_t count, void* user) {
    // The first header line is enough, also that of a redirect. From then on the pause limit
    // applies instead of the response limit.
    static_cast<Transfer*>(user)->responseStarted = true;
    return size * count;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t uploadTotal, curl_off_t uploaded) {
    auto* transfer = static_cast<Transfer*>(user);
    const auto clock = Clock::now();
    if (now != transfer->lastDownloaded || uploaded != transfer->lastUploaded) {
        transfer->lastDownloaded = now;
        transfer->lastUploaded = uploaded;
        transfer->lastActivity = clock;
    }
    // A pause longer than transferTimeoutMs while the body moves (either way) ends the transfer.
    // CURLOPT_LOW_SPEED_* guards the same at libcurl's level, but judges an average over seconds.
    const bool moving = transfer->responseStarted || (uploadTotal > 0 && uploaded < uploadTotal);
    // With 30000 ms and the last change at 10 s, a call at 40.5 s stops the transfer. An upload at
    // 400 of 1000 bytes counts as moving; at 1000 of 1000 it does not, and the wait for the
    // response is judged below.
    if (moving && clock - transfer->lastActivity > std::chrono::milliseconds(transfer->options->transferTimeoutMs)) {
        transfer->stalled = true;
        // A nonzero return makes curl_easy_perform fail as aborted by a callback, so the flag is
        // what keeps the reason.
        return 1;
    }
    if (!transfer->responseStarted) {
        // The response must start within connectTimeoutMs once the request is out.
        if (!transfer->requestSent && uploaded >= uploadTotal) {
            // For a GET both upload counts are 0, so the test holds at the first call and the wait
            // is counted from there.
            transfer->requestSent = true;
            transfer->requestSentAt = clock;
        }
        if (transfer->requestSent &&
            clock - transfer->requestSentAt > std::chrono::milliseconds(transfer->options->connectTimeoutMs)) {
            transfer->responseLate = true;
            return 1;
        }
    }
    // The total is 0 while the size is unknown, which would divide by zero. 250 of 1000 bytes
    // reports 0.25.
    if (transfer->options->onProgress && total > 0) {
        transfer->options->onProgress(static_cast<float>(now) / static_cast<float>(total));
    }
    return 0;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

HttpResult Perform(const std::string& url, const std::string* postBody, const HttpOptions& options) {
    EnsureCurlReady();
    HttpResult result;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.error = "could not start an HTTP request";
        return result;
    }
    CURL* c = curl.get();
    Transfer transfer;
    transfer.options = &options;
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);   // worker threads: no SIGALRM for time-outs
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects get the same limit, so a server cannot send the request on to another scheme such
    // as file.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // Curl calls OnProgress only with this set to 0; without it neither time limit there would
    // run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    // Connect and get the response started within connectTimeoutMs (the second half is checked in
    // OnProgress, counted from the first progress call).
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    // A transfer that moves less than one byte per second for the stall time is given up.
    long stallSeconds = (options.transferTimeoutMs + 999) / 1000;
    // 1500 ms rounds up to (1500 + 999) / 1000 = 2 s. A time-out of 0 gives 0, which would switch
    // curl's check off, so 1 s is the least.
    if (stallSeconds < 1) stallSeconds = 1;
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds);

    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    if (postBody) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // Curl keeps this pointer without copying the bytes, so the body must stay unchanged until
        // the transfer ends.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->data());
        // The explicit size lets the body hold zero bytes; curl would otherwise measure it as a C
        // string.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
        curl_slist* list = nullptr;
        if (!options.contentType.empty()) {
            list = curl_slist_append(list, ("Content-Type: " + options.contentType).c_str());
        }
        // No "Expect: 100-continue" round trip on larger bodies.
        list = curl_slist_append(list, "Expect:");
        // Curl does not copy the list either: it must outlive curl_easy_perform, and is freed on
        // every return path.
        headers.reset(list);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    }

    CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    if (code != CURLE_OK) {
        // The flags come first because curl's own text would only say that a callback aborted the
        // transfer.
        if (transfer.responseLate) {
            result.error = "no response within " + std::to_string(options.connectTimeoutMs) + " ms";
        } else if (transfer.stalled) {
            result.error = "no data for " + std::to_string(options.transferTimeoutMs) + " ms";
        } else {
            result.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
        }
        result.body.clear();
        return result;
    }
    result.body = std::move(transfer.body);
    // Curl counts a 404 as a completed transfer. Its body is already in the result, so the caller
    // can still read the server's answer.
    if (result.status < 200 || result.status > 299) {
        result.error = "HTTP status " + std::to_string(result.status);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

HttpResult Http::Get(const std::string& url, const HttpOptions& options) {
    return Perform(url, nullptr, options);
}

HttpResult Http::Post(const std::string& url, const std::string& body, const HttpOptions& options) {
    // The address is never null, so an empty body still goes out as a POST.
    return Perform(url, &body, options);
}

} // namespace engine
