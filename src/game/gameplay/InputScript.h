#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace tessaly {

// Scripted touches replayed by frame number (docs/input.md): JSON Lines of
//   {"frame": 120, "finger": 0, "phase": "down", "x": 540, "y": 400}   phases: down, move, up, cancel
//   {"frame": 200, "tap": 2}                  a tap in lane 2 (down on this frame, up on the next)
//   {"frame": 250, "key": "D", "phase": "down"}   a key goes down (or "up")
//   {"frame": 260, "wheel": [0, -1], "x": 540, "y": 900}   the mouse wheel turns (notches x, y)
//   {"frame": 300, "back": true}              the back key
// Frame n is the frame whose Time::frameCount is n when the game's behaviours run. A recording
// (InputRecorder) starts with {"recording": 1, "build": B, "fps": F} and ends with
// {"frame": N, "end": true}: it is refused when its end is missing, or (LoadForRun) when another
// build or another frame rate made it; its replay stops after frame N.
class InputScript : public engine::InputSource {
public:
    struct Event {
        long long frame = 0;
        enum class Kind { Down, Move, Up, Cancel, Tap, Back, KeyDown, KeyUp, Wheel, FocusLost } kind = Kind::Down;
        int finger = 0;
        std::string key;                        // KeyDown, KeyUp
        engine::Vec2 notches;                   // Wheel
        std::optional<engine::Vec2> position;   // finger events
        int lane = 0;                           // taps: the lane's centre,
        std::optional<float> y;                 // at this height, else at the judge line
    };

    // What a recording's first and last lines say.
    struct Recording {
        int build = 0;          // Config::APP_VERSION of the game that made it
        int fps = 0;
        long long endFrame = 0;
    };
    static constexpr int RECORDING_FORMAT = 1;
    // Keys longer than this are no key names.
    static constexpr size_t MAX_KEY_NAME = 32;

    // Reads a script; on a bad line returns null and sets `error` (with the line number). A
    // recording also fills `recording` when given.
    static std::optional<std::vector<Event>> Parse(std::string_view text, std::string& error,
                                                   std::optional<Recording>* recording = nullptr);
    static std::optional<std::vector<Event>> Load(const std::filesystem::path& file, std::string& error,
                                                  std::optional<Recording>* recording = nullptr);
    // Loads a script for a run at `fps` frames a second: a recording made by another build of the
    // game or at another rate is refused (its frames would not be the same frames).
    static std::unique_ptr<InputScript> LoadForRun(const std::filesystem::path& file, int fps, std::string& error);
    // Why this build cannot replay `recording` at `fps` (naming line 1); empty when it can.
    static std::string RecordingProblem(const Recording& recording, int fps);

    explicit InputScript(std::vector<Event> events, std::optional<Recording> recording = std::nullopt);
    ~InputScript() override;
    InputScript(const InputScript&) = delete;
    InputScript& operator=(const InputScript&) = delete;

    void Poll() override;
    bool finished() const { return _next >= _events.size() && _pendingUps.empty(); }

    // Where a tap in `lane` lands when the script gives no position.
    static engine::Vec2 LanePoint(int lane);

    // A recording's last frame; the replay asks the engine to quit as that frame begins.
    std::optional<long long> endFrame() const {
        return _recording ? std::optional<long long>(_recording->endFrame) : std::nullopt;
    }

private:
    std::vector<Event> _events;
    std::optional<Recording> _recording;
    size_t _next = 0;
    std::vector<std::pair<int, engine::Vec2>> _pendingUps;
};

} // namespace tessaly
