#include "game/content/SongName.h"

namespace tessaly {

bool SongName::IsSafe(const std::string& name, std::string* why) {
    bool ok = !name.empty() && name.size() <= static_cast<std::size_t>(MAX_DIGITS) && name[0] != '0';
    for (char c : name) ok = ok && c >= '0' && c <= '9';
    if (!ok && why)
        *why = "song name \"" + name + "\" is not a positive decimal number of at most " + std::to_string(MAX_DIGITS) +
               " digits";
    return ok;
}

} // namespace tessaly
