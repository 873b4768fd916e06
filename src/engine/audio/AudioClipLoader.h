#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"

namespace engine {

// Fetches an MP3 from "http://", "https://" or "file://" on a worker thread, reporting progress,
// then decodes it into a clip. The main thread polls: progress() while it runs, then result().
class AudioClipLoader {
public:
    enum class Result { InProgress, Success, ConnectionError, HttpError };

    static std::shared_ptr<AudioClipLoader> Start(std::string url);

    float progress() const;   // 0..1; 1 once done successfully, where it stopped after a failure
    bool isDone() const;
    // Valid once done: the failure kind, the HTTP status (0 when none came) and the reason.
    Result result() const;
    long status() const;
    const std::string& error() const;
    const std::string& url() const { return _state->url; }
    // The downloaded bytes, once done and successful (empty otherwise).
    const std::string& bytes() const;
    // Once done and successful: the clip, decoding from the bytes (started on the first call).
    // Null otherwise.
    std::shared_ptr<AudioClip> clip();

private:
    struct State {
        std::string url;
        std::atomic<float> progress { 0 };
        std::atomic<bool> done { false };
        // Written by the worker before `done` is released; read by the main thread after.
        Result result = Result::InProgress;
        long status = 0;
        std::string error;
        std::string bytes;
    };
    static void Fetch(State& state);

    std::shared_ptr<State> _state = std::make_shared<State>();
    std::shared_ptr<AudioClip> _clip;
};

} // namespace engine
