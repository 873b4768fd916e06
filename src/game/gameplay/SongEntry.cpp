#include "game/gameplay/SongEntry.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "game/net/JsonHelper.h"
#include "protocol/SongName.h"

namespace tessaly {

namespace {

using nlohmann::json;

const json* Member(const json& object, const char* key) { return json_detail::FindMember(object, key); }

// A 32-bit member: absent or null is 0; anything but a whole number in range is an error.
bool IntMember(const json& object, const char* key, int& out, std::string& error) {
    const json* value = Member(object, key);
    if (!value || value->is_null()) {
        out = 0;
        return true;
    }
    auto n = JsonHelper::WholeNumber(*value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    if (!n) {
        error = std::string("\"") + key + "\" must be a whole number from " +
                std::to_string(std::numeric_limits<std::int32_t>::min()) + " to " +
                std::to_string(std::numeric_limits<std::int32_t>::max());
        return false;
    }
    out = static_cast<int>(*n);
    return true;
}

// A text member: absent or null is empty; anything but text is an error.
bool TextMember(const json& object, const char* key, std::string& out, std::string& error) {
    const json* value = Member(object, key);
    if (!value || value->is_null()) return true;
    if (!value->is_string()) {
        error = std::string("\"") + key + "\" must be text";
        return false;
    }
    out = value->get<std::string>();
    return true;
}

} // namespace

std::optional<SongEntry> SongEntry::Parse(std::string_view text, std::string& error) {
    json entry = json::parse(text.begin(), text.end(), nullptr, false);
    if (entry.is_array() && !entry.empty()) entry = entry[0];
    if (!entry.is_object()) {
        error = "not a catalog entry";
        return std::nullopt;
    }
    SongEntry song;
    if (const json* name = Member(entry, "name"); name && !name->is_null()) {
        if (!TextMember(entry, "name", song.name, error)) return std::nullopt;
        if (std::string problem = SongNameProblem(song.name); !problem.empty()) {
            error = problem;
            return std::nullopt;
        }
    }
    const json* meta = Member(entry, "metaData");
    if (!meta || !meta->is_object()) {
        meta = &entry;
    } else if (!TextMember(*meta, "title", song.title, error) || !TextMember(*meta, "name", song.artist, error)) {
        return std::nullopt;
    }
    if (!IntMember(*meta, "timearrive", song.timeArrive, error) || !IntMember(*meta, "count", song.count, error) ||
        !IntMember(*meta, "speed", song.speed, error) || !IntMember(*meta, "timeArriveB", song.timeArriveB, error) ||
        !IntMember(*meta, "countB", song.countB, error) || !IntMember(*meta, "speedB", song.speedB, error))
        return std::nullopt;
    return song;
}

} // namespace tessaly
