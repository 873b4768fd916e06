#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly {

// A song's name is its catalog id, and it names the song's files and links ("Music-7.mp3",
// "7-easy.txt", ".../notes/7-hard.txt"): a positive decimal number of at most 9 digits, written
// without leading zeros. Whatever makes a path or a link from a song name checks it here first,
// so a name from outside ("../outside", "/etc/x", "1?x") never leaves its folder. The game, the
// server and the song tool all check names with it.
constexpr std::size_t SONG_NAME_MAX_DIGITS = 9;

constexpr bool IsSongName(std::string_view name) {
    if (name.empty() || name.size() > SONG_NAME_MAX_DIGITS || name[0] == '0') return false;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

// Why `name` cannot name a song's files, for a message (the name quoted, cut and with control
// characters escaped); empty when it can.
std::string SongNameProblem(std::string_view name);

} // namespace tessaly
