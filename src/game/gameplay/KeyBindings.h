#pragma once
#include <array>
#include <string>

#include "game/gameplay/GameRules.h"

namespace tessaly {

// Which keyboard key plays which lane on desktop, stored in the profile store under "laneKey0" ..
// "laneKey3" (a key's name as the window names it: "D", "Space", "Keypad 4"). D F J K until the
// player binds others. Main thread only.
class KeyBindings {
public:
    using Keys = std::array<std::string, GameRules::LANES>;
    static constexpr std::array<const char*, GameRules::LANES> DEFAULT_KEYS{"D", "F", "J", "K"};
    static constexpr std::array<const char*, GameRules::LANES> PREF_KEYS{"laneKey0", "laneKey1", "laneKey2",
                                                                         "laneKey3"};
    static constexpr size_t MAX_NAME = 32;

    // The stored keys; a lane never bound has its default. A damaged store (a value that is no
    // key's name, or one key on two lanes) reads as the four defaults, with a log line, and sets
    // `damaged` when given.
    static Keys Load(bool* damaged = nullptr);
    static Keys Defaults();

    struct Result {
        enum class Status {
            Bound,       // stored
            Unchanged,   // the lane had that key already
            Taken,       // another lane has it: nothing changed
            NotAKey,     // no key a lane can take (the back key, a name too long or empty)
        };
        Status status = Status::Bound;
        int otherLane = -1;   // Taken: the lane that has it
    };
    // Binds `key` to `lane` unless another lane has it; stores the four keys when it changes.
    static Result Bind(int lane, const std::string& key);
    // Stores the four defaults.
    static void ResetToDefaults();

    // A name a lane can take: 1 to MAX_NAME printable characters, not the back key's.
    static bool IsBindable(const std::string& key);
    // The lane `key` plays in `keys`, -1 when none.
    static int LaneOf(const Keys& keys, const std::string& key);
};

} // namespace tessaly
