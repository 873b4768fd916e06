#include "game/gameplay/InputScript.h"

#include "engine/core/Application.h"
#include "engine/routine/Time.h"
#include "game/gameplay/AutoPlayer.h"
#include "game/gameplay/GamePage.h"
#include "game/gameplay/GameScene.h"
#include "game/state/Config.h"

namespace tessaly {

using engine::Input;
using engine::Vec2;

std::string InputScript::RecordingProblem(const Recording& recording, int fps) {
    if (recording.build != Config::APP_VERSION())
        return "input line 1: recorded by build " + std::to_string(recording.build) + " of the game; this is build " +
               std::to_string(Config::APP_VERSION()) + ", whose frames may differ";
    if (recording.fps != fps)
        return "input line 1: recorded at " + std::to_string(recording.fps) + " frames a second; this run makes " +
               std::to_string(fps) + " (give --fps " + std::to_string(recording.fps) + ")";
    return {};
}

std::unique_ptr<InputScript> InputScript::LoadForRun(const std::filesystem::path& file, int fps, std::string& error) {
    std::optional<Recording> recording;
    auto events = Load(file, error, &recording);
    if (!events) return nullptr;
    if (recording) {
        error = RecordingProblem(*recording, fps);
        if (!error.empty()) return nullptr;
    }
    return std::make_unique<InputScript>(std::move(*events), recording);
}

InputScript::InputScript(std::vector<Event> events, std::optional<Recording> recording)
    : _events(std::move(events)), _recording(recording) {
    Input::AddSource(this);
}
InputScript::~InputScript() { Input::RemoveSource(this); }

Vec2 InputScript::LanePoint(int lane) {
    float width = GameScene::LANE_WIDTH, height = GameScene::PLAY_HEIGHT;
    if (GamePage* page = GamePage::Current(); page && page->laneWidth() > 0) {
        width = page->laneWidth();
        height = page->playHeight();
    }
    return {(lane + 0.5f) * width, height * AutoPlayer::JUDGE_LINE};
}

void InputScript::Poll() {
    for (auto& [finger, at] : _pendingUps) Input::PointerUp(finger, at);
    _pendingUps.clear();
    // Poll runs before the clock advances: the frame being made is frameCount + 1.
    const long long frame = engine::Time::frameCount + 1;
    // The recording's last frame runs, and the run stops after it.
    if (_recording && frame >= _recording->endFrame) engine::Application::Quit();
    while (_next < _events.size() && _events[_next].frame <= frame) {
        const Event& e = _events[_next++];
        if (e.frame < frame) continue;   // a frame already gone (the script started late)
        switch (e.kind) {
            case Event::Kind::Down: Input::PointerDown(e.finger, *e.position); break;
            case Event::Kind::Move: Input::PointerMove(e.finger, *e.position); break;
            case Event::Kind::Up: Input::PointerUp(e.finger, *e.position); break;
            case Event::Kind::Cancel: Input::PointerCancel(e.finger); break;
            case Event::Kind::Back: Input::PressBack(); break;
            case Event::Kind::KeyDown: Input::KeyDown(e.key); break;
            case Event::Kind::KeyUp: Input::KeyUp(e.key); break;
            case Event::Kind::Wheel: Input::Scroll(*e.position, e.notches); break;
            case Event::Kind::Tap: {
                Vec2 at = LanePoint(e.lane);
                if (e.y) at.y = *e.y;
                Input::PointerDown(e.finger, at);
                _pendingUps.emplace_back(e.finger, at);
                break;
            }
        }
    }
}

} // namespace tessaly
