#include "engine/audio/AudioClipLoader.h"

#include <algorithm>
#include <filesystem>

#include "engine/platform/Files.h"
#include "engine/platform/Http.h"
#include "engine/platform/Log.h"
#include "engine/routine/Workers.h"

namespace engine {
namespace {

const std::string NOTHING;

bool StartsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// In a browser a link without a scheme is relative to the page, which came from the game's server.
bool PageRelative(const std::string& url) {
#ifdef __EMSCRIPTEN__
    return !url.empty() && url.find("://") == std::string::npos;
#else
    (void)url;
    return false;
#endif
}

// The clip's name: the last path segment without its extension and query.
std::string NameOf(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    return std::filesystem::path(path).stem().string();
}

} // namespace

std::shared_ptr<AudioClipLoader> AudioClipLoader::Start(std::string url) {
    std::shared_ptr<AudioClipLoader> loader(new AudioClipLoader());
    loader->_state->url = std::move(url);
    auto state = loader->_state;
    Workers::Run([state] { Fetch(*state); });
    return loader;
}

void AudioClipLoader::Fetch(State& state) {
    const std::string& url = state.url;
    if (StartsWith(url, "file://")) {
        auto bytes = Files::ReadAll(std::filesystem::path(url.substr(7)));
        if (bytes) {
            state.bytes = std::move(*bytes);
            state.result = Result::Success;
        } else {
            state.result = Result::ConnectionError;
            state.error = "cannot read " + url;
        }
    } else if (StartsWith(url, "http://") || StartsWith(url, "https://") || PageRelative(url)) {
        HttpOptions options;
        options.onProgress = [&state](float p) {
            // Only ever forward; a retry or a redirect must not make the bar jump back.
            float clamped = std::clamp(p, 0.0f, 1.0f);
            if (clamped > state.progress.load(std::memory_order_relaxed))
                state.progress.store(clamped, std::memory_order_relaxed);
        };
        HttpResult r = Http::Get(url, options);
        state.status = r.status;
        if (r.ok) {
            state.bytes = std::move(r.body);
            state.result = Result::Success;
        } else {
            state.result = r.status == 0 ? Result::ConnectionError : Result::HttpError;
            state.error = r.error.empty() ? "HTTP status " + std::to_string(r.status) : r.error;
        }
    } else {
        state.result = Result::ConnectionError;
        state.error = "not an http, https or file address";
    }
    if (state.result == Result::Success)
        state.progress.store(1.0f, std::memory_order_relaxed);
    else
        Log::Error("Audio download " + url + " failed: " + state.error);
    state.done.store(true, std::memory_order_release);
}

float AudioClipLoader::progress() const { return _state->progress.load(std::memory_order_relaxed); }

bool AudioClipLoader::isDone() const { return _state->done.load(std::memory_order_acquire); }

AudioClipLoader::Result AudioClipLoader::result() const { return isDone() ? _state->result : Result::InProgress; }

long AudioClipLoader::status() const { return isDone() ? _state->status : 0; }

const std::string& AudioClipLoader::error() const { return isDone() ? _state->error : NOTHING; }

const std::string& AudioClipLoader::bytes() const {
    return isDone() && _state->result == Result::Success ? _state->bytes : NOTHING;
}

std::shared_ptr<AudioClip> AudioClipLoader::clip() {
    if (!isDone() || _state->result != Result::Success) return nullptr;
    if (!_clip) _clip = AudioClip::FromMp3Bytes(_state->bytes, NameOf(_state->url));
    return _clip;
}

} // namespace engine
