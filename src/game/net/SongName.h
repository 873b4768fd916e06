#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly {

// A song's name is its catalog id, and it names the song's files and links ("Music-7.mp3",
// "7-easy.txt", ".../notes/7-hard.txt"): a positive decimal number of at most 9 digits, written
// without leading zeros. Whatever makes a path or a link from a song name checks it here first,
// so a name from outside ("../outside", "/etc/x", "1?x") never leaves its folder. Header only: the
// server uses it too.
constexpr std::size_t SONG_NAME_MAX_DIGITS = 9;

constexpr bool IsSongName(std::string_view name) {
    if (name.empty() || name.size() > SONG_NAME_MAX_DIGITS || name[0] == '0') return false;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

// Why `name` cannot name a song's files, for a message (the name quoted, cut and with control
// characters escaped); empty when it can.
inline std::string SongNameProblem(std::string_view name) {
    if (IsSongName(name)) return {};
    constexpr std::size_t SHOWN = 40;
    std::string quoted = "\"";
    for (std::size_t i = 0; i < name.size() && i < SHOWN; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            constexpr char HEX[] = "0123456789abcdef";
            quoted += "\\x";
            quoted += HEX[c >> 4];
            quoted += HEX[c & 15];
        } else {
            quoted += static_cast<char>(c);
        }
    }
    if (name.size() > SHOWN) quoted += "...";
    quoted += '"';
    return "the song name " + quoted + " is not a positive decimal number of at most " +
           std::to_string(SONG_NAME_MAX_DIGITS) + " digits";
}

} // namespace tessaly
