#pragma once
#include <filesystem>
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
//   {"frame": 300, "back": true}              the back key
// Frame n is the frame whose Time::frameCount is n when the game's behaviours run.
class InputScript : public engine::InputSource {
public:
    struct Event {
        long long frame = 0;
        enum class Kind { Down, Move, Up, Cancel, Tap, Back } kind = Kind::Down;
        int finger = 0;
        std::optional<engine::Vec2> position;   // finger events
        int lane = 0;                           // taps: the lane's centre,
        std::optional<float> y;                 // at this height, else at the judge line
    };

    // Reads a script; on a bad line returns null and sets `error` (with the line number).
    static std::optional<std::vector<Event>> Parse(std::string_view text, std::string& error);
    static std::optional<std::vector<Event>> Load(const std::filesystem::path& file, std::string& error);

    explicit InputScript(std::vector<Event> events);
    ~InputScript() override;
    InputScript(const InputScript&) = delete;
    InputScript& operator=(const InputScript&) = delete;

    void Poll() override;
    bool finished() const { return _next >= _events.size() && _pendingUps.empty(); }

    // Where a tap in `lane` lands when the script gives no position.
    static engine::Vec2 LanePoint(int lane);

private:
    std::vector<Event> _events;
    size_t _next = 0;
    std::vector<std::pair<int, engine::Vec2>> _pendingUps;
};

} // namespace tessaly
