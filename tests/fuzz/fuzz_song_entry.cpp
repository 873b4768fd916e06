// Feeds arbitrary text to the song.json reader: an entry reads or gives a reason, never a crash;
// a name that reads is a song id, so it can name the song's files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "game/gameplay/SongEntry.h"
#include "protocol/SongName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    std::string error;
    std::optional<SongEntry> entry = SongEntry::Parse(fuzz::Text(data, size), error);
    fuzz::Check(entry.has_value() == error.empty());
    if (entry) fuzz::Check(entry->name.empty() || IsSongName(entry->name));
    return 0;
}
