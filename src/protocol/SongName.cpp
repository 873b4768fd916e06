#include "protocol/SongName.h"

namespace tessaly {

std::string SongNameProblem(std::string_view name) {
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
