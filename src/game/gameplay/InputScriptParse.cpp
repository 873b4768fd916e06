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
constexpr std::array<const char*, 2> FOCUS_MEMBERS{"frame", "focus_lost"};
constexpr std::array<const char*, 4> TAP_MEMBERS{"frame", "tap", "finger", "y"};
constexpr std::array<const char*, 5> FINGER_MEMBERS{"frame", "finger", "phase", "x", "y"};
constexpr std::array<const char*, 3> KEY_MEMBERS{"frame", "key", "phase"};
constexpr std::array<const char*, 4> WHEEL_MEMBERS{"frame", "wheel", "x", "y"};
constexpr std::array<const char*, 2> END_MEMBERS{"frame", "end"};
constexpr std::array<const char*, 3> RECORDING_MEMBERS{"recording", "build", "fps"};

bool OnlyMembers(const json& j, std::span<const char* const> allowed, std::string& unknown) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* name) { return it.key() == name; })) {
            unknown = it.key();
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::vector<InputScript::Event>> InputScript::Parse(std::string_view text, std::string& error,
                                                                 std::optional<Recording>* recording) {
    std::vector<Event> events;
    std::optional<Recording> header;
    bool ended = false;
    size_t lineNo = 0, pos = 0, lastLine = 0;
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
        const bool first = lastLine == 0;
        lastLine = lineNo;
        json j = json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
        std::string unknown;
        if (j.contains("recording")) {
            // A recording's first line: which format, which build of the game, which frame rate.
            if (!first) return fail("\"recording\" belongs on the first line only");
            if (!OnlyMembers(j, RECORDING_MEMBERS, unknown))
                return fail("unknown member " + json(unknown).dump() + " on this kind of line");
            auto format = JsonHelper::WholeNumber(j["recording"], 1, std::numeric_limits<int>::max());
            if (!format || *format != RECORDING_FORMAT)
                return fail("a recording of another format (this game reads format " + std::to_string(RECORDING_FORMAT) + ")");
            auto build = j.contains("build") ? JsonHelper::WholeNumber(j["build"], 0, std::numeric_limits<int>::max())
                                             : std::nullopt;
            if (!build) return fail("\"build\" must be the build number of the game that recorded it");
            auto fps = j.contains("fps") ? JsonHelper::WholeNumber(j["fps"], 1, 1000) : std::nullopt;
            if (!fps) return fail("\"fps\" must be a whole number from 1 to 1000");
            header = Recording{static_cast<int>(*build), static_cast<int>(*fps), 0};
            if (end == text.size()) break;
            continue;
        }
        if (ended) return fail("a line after the recording's \"end\"");
        const json* frame = j.contains("frame") ? &j["frame"] : nullptr;
        auto frameNumber = frame ? JsonHelper::WholeNumber(*frame, 1, std::numeric_limits<long long>::max()) : std::nullopt;
        if (!frameNumber) return fail("\"frame\" must be a whole number from 1");
        Event e;
        e.frame = *frameNumber;

        if (j.contains("end")) {
            if (j["end"] != true) return fail("\"end\" must be true");
            if (!header) return fail("\"end\" closes a recording, and this file does not start as one");
            if (!OnlyMembers(j, END_MEMBERS, unknown))
                return fail("unknown member " + json(unknown).dump() + " on this kind of line");
            if (!events.empty() && events.back().frame > e.frame)
                return fail("the recording ends before its last event");
            header->endFrame = e.frame;
            ended = true;
            if (end == text.size()) break;
            continue;
        }
        // A recording is written frame by frame: a frame that goes back means lines got mixed up.
        if (header && !events.empty() && e.frame < events.back().frame)
            return fail("frame " + std::to_string(e.frame) + " comes after frame " + std::to_string(events.back().frame));

        std::span<const char* const> allowed;
        if (j.contains("back")) {
            if (j["back"] != true) return fail("\"back\" must be true");
            e.kind = Event::Kind::Back;
            allowed = BACK_MEMBERS;
        } else if (j.contains("focus_lost")) {
            if (j["focus_lost"] != true) return fail("\"focus_lost\" must be true");
            e.kind = Event::Kind::FocusLost;
            allowed = FOCUS_MEMBERS;
        } else if (j.contains("tap")) {
            auto lane = JsonHelper::WholeNumber(j["tap"], 0, 3);
            if (!lane) return fail("\"tap\" must be a lane from 0 to 3");
            e.kind = Event::Kind::Tap;
            e.lane = static_cast<int>(*lane);
            allowed = TAP_MEMBERS;
        } else if (j.contains("wheel")) {
            const json& wheel = j["wheel"];
            std::optional<float> nx, ny;
            if (wheel.is_array() && wheel.size() == 2) {
                nx = JsonHelper::SingleNumber(wheel[0]);
                ny = JsonHelper::SingleNumber(wheel[1]);
            }
            if (!nx || !ny) return fail("\"wheel\" must be two numbers a float can hold (notches across, up)");
            e.kind = Event::Kind::Wheel;
            e.notches = Vec2{*nx, *ny};
            allowed = WHEEL_MEMBERS;
        } else if (j.contains("key")) {
            const json& key = j["key"];
            if (!key.is_string() || key.get_ref<const std::string&>().empty() ||
                key.get_ref<const std::string&>().size() > MAX_KEY_NAME)
                return fail("\"key\" must be a key's name (1 to " + std::to_string(MAX_KEY_NAME) + " characters)");
            e.key = key.get<std::string>();
            const json* phase = j.contains("phase") ? &j["phase"] : nullptr;
            if (phase && *phase == "down") e.kind = Event::Kind::KeyDown;
            else if (phase && *phase == "up") e.kind = Event::Kind::KeyUp;
            else return fail("a key's \"phase\" must be \"down\" or \"up\"");
            allowed = KEY_MEMBERS;
        } else {
            const json* phase = j.contains("phase") ? &j["phase"] : nullptr;
            if (!phase) return fail("a line needs \"phase\", \"tap\", \"key\", \"wheel\" or \"back\"");
            if (*phase == "down") e.kind = Event::Kind::Down;
            else if (*phase == "move") e.kind = Event::Kind::Move;
            else if (*phase == "up") e.kind = Event::Kind::Up;
            else if (*phase == "cancel") e.kind = Event::Kind::Cancel;
            else return fail("\"phase\" must be \"down\", \"move\", \"up\" or \"cancel\"");
            if (!j.contains("finger")) return fail("\"finger\" is missing");
            allowed = FINGER_MEMBERS;
        }
        if (!OnlyMembers(j, allowed, unknown)) return fail("unknown member " + json(unknown).dump() + " on this kind of line");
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
        } else if (e.kind == Event::Kind::Down || e.kind == Event::Kind::Move || e.kind == Event::Kind::Up ||
                   e.kind == Event::Kind::Wheel) {
            if (!x || !y) return fail("\"x\" and \"y\" are needed");
            e.position = Vec2{*x, *y};
        }
        events.push_back(e);
        if (end == text.size()) break;
    }
    if (header && !ended) {
        // Cut short: the line where its end should have been.
        error = "input line " + std::to_string(lastLine + 1) +
                ": the recording ends here without its \"end\" line (the file is cut short)";
        return std::nullopt;
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });
    if (recording) *recording = header;
    return events;
}

std::optional<std::vector<InputScript::Event>> InputScript::Load(const std::filesystem::path& file, std::string& error,
                                                                std::optional<Recording>* recording) {
    auto text = engine::Files::ReadAll(file);
    if (!text) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    return Parse(*text, error, recording);
}

} // namespace tessaly
