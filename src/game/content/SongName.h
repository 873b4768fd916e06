#pragma once
#include <string>

namespace tessaly {

// A catalog song name is the only outside text that goes into the song files' paths and
// addresses, so it must be a plain song id: a positive decimal number of at most 9 digits, no
// sign, no leading zero ("1" to "999999999").
struct SongName {
    static constexpr int MAX_DIGITS = 9;
    // True for a plain song id; otherwise false, with the reason in `why` when given.
    static bool IsSafe(const std::string& name, std::string* why = nullptr);
};

} // namespace tessaly
