#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// A song's catalog entry as a song folder's "song.json" holds it: `name` and a `metaData` object
// with timearrive, count, speed, timeArriveB, countB, speedB (the members may also stand at the top
// level, and a one-entry catalog array is taken for its entry). Member names match in any letter
// case. The name, when given, must be a song name (protocol/SongName.h); every number must be a whole number
// that fits 32 bits (a null or a missing member is 0). Anything else makes the entry unreadable.
struct SongEntry {
    std::string name;   // empty when the entry has none
    // metaData's "title" and "name" (the artist), when the entry has a metaData object; empty
    // when not given.
    std::string title, artist;
    int timeArrive = 0, count = 0, speed = 0;
    int timeArriveB = 0, countB = 0, speedB = 0;

    // Reads the text of song.json; null and the reason ("\"count\" must be ...") when it is not a
    // readable entry.
    static std::optional<SongEntry> Parse(std::string_view text, std::string& error);
};

} // namespace tessaly
