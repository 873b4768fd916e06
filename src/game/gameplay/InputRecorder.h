#pragma once
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/input/Input.h"

namespace tessaly {

// Writes what a window session's player does (touches, keys, the back key, the mouse wheel) as a
// script that
// `--input` replays (docs/input.md): a first line naming the format, the game's build and the
// frame rate, one line per event under the frame it was fed in, and a last line with the frame
// the session ended on. Each line is flushed as it is written, so a session that crashes leaves
// everything up to the crash (without the last line, which a replay asks for). Main thread only.
class InputRecorder {
public:
    // Creates (truncates) the file and writes the first line. Null, with `error` set, when it cannot.
    static std::unique_ptr<InputRecorder> Open(const std::filesystem::path& file, int fps, std::string& error);
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // One event, fed while frame Time::frameCount + 1 polls its input.
    void Record(const engine::InputEvent& event);
    // Writes the last line (the last frame that ran) and closes the file; later calls do nothing.
    void Close();

    // The script line of `event` fed in `frame`.
    static std::string Line(long long frame, const engine::InputEvent& event);

private:
    explicit InputRecorder(std::ofstream out) : _out(std::move(out)) {}
    std::ofstream _out;
    long long _lastFrame = 0;
    bool _closed = false;
};

} // namespace tessaly
