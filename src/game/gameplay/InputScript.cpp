#include "game/gameplay/InputScript.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>

#include "engine/core/Time.h"
#include "engine/platform/Files.h"
#include "game/gameplay/AutoPlayer.h"
#include "game/gameplay/GamePage.h"
#include "game/gameplay/GameScene.h"
#include "game/net/JsonHelper.h"

namespace tessaly {

using engine::Input;
using engine::Vec2;

namespace {

using nlohmann::json;

// The members each kind of line may carry.
constexpr std::array<const char*, 2> BACK_MEMBERS{"frame", "back"};
constexpr std::array<const char*, 4> TAP_MEMBERS{"frame", "tap", "finger", "y"};
constexpr std::array<const char*, 5> FINGER_MEMBERS{"frame", "finger", "phase", "x", "y"};

} // namespace

std::optional<std::vector<InputScript::Event>> InputScript::Parse(std::string_view text, std::string& error) {
    std::vector<Event> events;
    size_t lineNo = 0, pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            if (end == text.size()) break;
            continue;
        }
        auto fail = [&](const std::string& why) {
            error = "input line " + std::to_string(lineNo) + ": " + why;
            return std::nullopt;
        };
        json j = json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
        const json* frame = j.contains("frame") ? &j["frame"] : nullptr;
        auto frameNumber = frame ? JsonHelper::WholeNumber(*frame, 1, std::numeric_limits<long long>::max()) : std::nullopt;
        if (!frameNumber) return fail("\"frame\" must be a whole number from 1");
        Event e;
        e.frame = *frameNumber;

        std::span<const char* const> allowed;
        if (j.contains("back")) {
            if (j["back"] != true) return fail("\"back\" must be true");
            e.kind = Event::Kind::Back;
            allowed = BACK_MEMBERS;
        } else if (j.contains("tap")) {
            auto lane = JsonHelper::WholeNumber(j["tap"], 0, 3);
            if (!lane) return fail("\"tap\" must be a lane from 0 to 3");
            e.kind = Event::Kind::Tap;
            e.lane = static_cast<int>(*lane);
            allowed = TAP_MEMBERS;
        } else {
            const json* phase = j.contains("phase") ? &j["phase"] : nullptr;
            if (!phase) return fail("a line needs \"phase\", \"tap\" or \"back\"");
            if (*phase == "down") e.kind = Event::Kind::Down;
            else if (*phase == "move") e.kind = Event::Kind::Move;
            else if (*phase == "up") e.kind = Event::Kind::Up;
            else if (*phase == "cancel") e.kind = Event::Kind::Cancel;
            else return fail("\"phase\" must be \"down\", \"move\", \"up\" or \"cancel\"");
            if (!j.contains("finger")) return fail("\"finger\" is missing");
            allowed = FINGER_MEMBERS;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (std::none_of(allowed.begin(), allowed.end(), [&](const char* name) { return it.key() == name; }))
                return fail("unknown member " + json(it.key()).dump() + " on this kind of line");
        }
        if (j.contains("finger")) {
            auto finger = JsonHelper::WholeNumber(j["finger"], 0, std::numeric_limits<int>::max());
            if (!finger) return fail("\"finger\" must be a whole number from 0 to " +
                                     std::to_string(std::numeric_limits<int>::max()));
            e.finger = static_cast<int>(*finger);
        }
        std::optional<float> x, y;
        if (j.contains("x") && !(x = JsonHelper::SingleNumber(j["x"]))) return fail("\"x\" must be a number a float can hold");
        if (j.contains("y") && !(y = JsonHelper::SingleNumber(j["y"]))) return fail("\"y\" must be a number a float can hold");
        if (e.kind == Event::Kind::Tap) {
            e.y = y;
        } else if (e.kind != Event::Kind::Back && e.kind != Event::Kind::Cancel) {
            if (!x || !y) return fail("\"x\" and \"y\" are needed");
            e.position = Vec2{*x, *y};
        }
        events.push_back(e);
        if (end == text.size()) break;
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });
    return events;
}

std::optional<std::vector<InputScript::Event>> InputScript::Load(const std::filesystem::path& file, std::string& error) {
    auto text = engine::Files::ReadAll(file);
    if (!text) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    return Parse(*text, error);
}

InputScript::InputScript(std::vector<Event> events) : _events(std::move(events)) { Input::AddSource(this); }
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
    while (_next < _events.size() && _events[_next].frame <= frame) {
        const Event& e = _events[_next++];
        if (e.frame < frame) continue;   // a frame already gone (the script started late)
        switch (e.kind) {
            case Event::Kind::Down: Input::PointerDown(e.finger, *e.position); break;
            case Event::Kind::Move: Input::PointerMove(e.finger, *e.position); break;
            case Event::Kind::Up: Input::PointerUp(e.finger, *e.position); break;
            case Event::Kind::Cancel: Input::PointerCancel(e.finger); break;
            case Event::Kind::Back: Input::PressBack(); break;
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
