#include "game/gameplay/InputRecorder.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/platform/Log.h"
#include "engine/routine/Time.h"
#include "game/gameplay/InputScript.h"
#include "game/state/Config.h"

namespace tessaly {

using engine::InputEvent;
using nlohmann::json;

std::unique_ptr<InputRecorder> InputRecorder::Open(const std::filesystem::path& file, int fps, std::string& error) {
    std::ofstream out(file, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) {
        error = "cannot write " + file.string();
        return nullptr;
    }
    json header = json::object();
    header["recording"] = InputScript::RECORDING_FORMAT;
    header["build"] = Config::APP_VERSION();
    header["fps"] = fps;
    out << header.dump() << '\n';
    out.flush();
    if (!out) {
        error = "cannot write " + file.string();
        return nullptr;
    }
    return std::unique_ptr<InputRecorder>(new InputRecorder(std::move(out)));
}

InputRecorder::~InputRecorder() { Close(); }

std::string InputRecorder::Line(long long frame, const InputEvent& e) {
    json line = json::object();
    line["frame"] = frame;
    // Positions keep every bit of the float: the replay must meet the same tiles.
    auto at = [&] {
        line["x"] = static_cast<double>(e.position.x);
        line["y"] = static_cast<double>(e.position.y);
    };
    switch (e.kind) {
        case InputEvent::Kind::Down:
        case InputEvent::Kind::Move:
        case InputEvent::Kind::Up:
            line["finger"] = e.finger;
            line["phase"] = e.kind == InputEvent::Kind::Down ? "down" : e.kind == InputEvent::Kind::Move ? "move" : "up";
            at();
            break;
        case InputEvent::Kind::Cancel:
            line["finger"] = e.finger;
            line["phase"] = "cancel";
            break;
        case InputEvent::Kind::Back: line["back"] = true; break;
        case InputEvent::Kind::FocusLost: line["focus_lost"] = true; break;
        case InputEvent::Kind::KeyDown:
        case InputEvent::Kind::KeyUp:
            line["key"] = e.key;
            line["phase"] = e.kind == InputEvent::Kind::KeyDown ? "down" : "up";
            break;
        case InputEvent::Kind::Wheel:
            line["wheel"] = {static_cast<double>(e.notches.x), static_cast<double>(e.notches.y)};
            at();
            break;
    }
    return line.dump();
}

void InputRecorder::Record(const InputEvent& event) {
    if (_closed) return;
    // A key whose name is too long for a script could not be replayed: it is left out.
    if ((event.kind == InputEvent::Kind::KeyDown || event.kind == InputEvent::Kind::KeyUp) &&
        (event.key.empty() || event.key.size() > InputScript::MAX_KEY_NAME))
        return;
    _lastFrame = engine::Time::frameCount + 1;
    _out << Line(_lastFrame, event) << '\n';
    _out.flush();
}

void InputRecorder::Close() {
    if (_closed) return;
    _closed = true;
    const long long last = std::max({engine::Time::frameCount, _lastFrame, 1LL});
    _out << json{{"frame", last}, {"end", true}}.dump() << '\n';
    _out.flush();
    if (!_out) engine::Log::Error("The input recording could not be finished: its file is cut short");
    _out.close();
}

} // namespace tessaly
