// Feeds arbitrary text to the input script reader: a script reads or names its bad line, never
// a crash; every event that reads is within range and has what its kind needs.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "game/gameplay/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    using fuzz::Check;
    using Kind = InputScript::Event::Kind;
    std::string error;
    std::optional<InputScript::Recording> recording;
    auto events = InputScript::Parse(fuzz::Text(data, size), error, &recording);
    if (!events) {
        Check(error.rfind("input line ", 0) == 0);
        return 0;
    }
    long long last = 1;
    for (const InputScript::Event& e : *events) {
        Check(e.frame >= last);   // in frame order, from 1
        last = e.frame;
        Check(e.finger >= 0);
        const bool needsPosition =
            e.kind == Kind::Down || e.kind == Kind::Move || e.kind == Kind::Up || e.kind == Kind::Wheel;
        Check(e.position.has_value() == needsPosition);
        if (e.position) Check(std::isfinite(e.position->x) && std::isfinite(e.position->y));
        if (e.kind == Kind::Tap) Check(e.lane >= 0 && e.lane <= 3);
        if (e.y) Check(std::isfinite(*e.y));
        Check(std::isfinite(e.notches.x) && std::isfinite(e.notches.y));
        const bool key = e.kind == Kind::KeyDown || e.kind == Kind::KeyUp;
        Check(key != e.key.empty());
        Check(e.key.size() <= InputScript::MAX_KEY_NAME);
    }
    // A recording ends on or after its last event, at a frame rate the run can take.
    if (recording) {
        Check(recording->fps >= 1 && recording->fps <= 1000);
        Check(recording->endFrame >= last && recording->endFrame >= 1);
    }
    return 0;
}
