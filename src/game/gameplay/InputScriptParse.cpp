// Reading a script: kept apart from the replay, so that it depends on nothing but the JSON reader.
#include "game/gameplay/InputScript.h"

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>

#include "engine/platform/Files.h"
#include "game/net/JsonHelper.h"

namespace tessaly {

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

} // namespace tessaly
