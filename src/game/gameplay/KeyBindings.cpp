/*
 * Keeps one key name per lane in Prefs and checks the names on the way in and out. Load accepts
 * the stored set as a whole or falls back to the defaults as a whole, so its callers get distinct,
 * bindable names. Bind builds on that result and writes every lane back. Nothing is cached here,
 * so a caller that holds a loaded copy sees a new binding only after loading again.
 */
#include "game/gameplay/KeyBindings.h"

#include <algorithm>

#include "engine/platform/Log.h"
#include "engine/platform/Prefs.h"

namespace tessaly {

using engine::Prefs;

KeyBindings::Keys KeyBindings::Defaults() {
    Keys keys;
    for (int i = 0; i < GameRules::LANES; ++i) keys[i] = DEFAULT_KEYS[i];
    return keys;
}

bool KeyBindings::IsBindable(const std::string& key) {
    if (key.empty() || key.size() > MAX_NAME) return false;
    // Bytes outside ASCII fail whether char is signed or not: they are either negative or above
    // 0x7e.
    if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) return false;
    // Escape and the phone's back key are the back key, never a lane.
    return key != "Escape" && key != "AC Back";
}

// The match is exact, including letter case: "d" does not find "D".
int KeyBindings::LaneOf(const Keys& keys, const std::string& key) {
    for (int i = 0; i < GameRules::LANES; ++i)
        if (keys[i] == key) return i;
    return -1;
}

KeyBindings::Keys KeyBindings::Load(bool* damaged) {
    if (damaged) *damaged = false;
    auto fallBack = [&](const std::string& why) {
        engine::Log::Warning(why + ": the lanes play D F J K");
        if (damaged) *damaged = true;
        return Defaults();
    };
    // Lanes without a stored value keep these defaults.
    Keys keys = Defaults();
    for (int i = 0; i < GameRules::LANES; ++i) {
        if (!Prefs::HasKey(PREF_KEYS[i])) continue;
        // A value of the other kind reads as empty: damaged like any other unreadable name.
        std::string stored = Prefs::GetString(PREF_KEYS[i], "");
        if (!IsBindable(stored))
            return fallBack(std::string("The stored key of lane ") + std::to_string(i + 1) + " (" + PREF_KEYS[i] +
                            ") is no key");
        keys[i] = stored;
    }
    // Runs on the merged set, so a stored key can also clash with a default. If only laneKey0 is
    // stored, as "F", it meets lane 2's default F and the whole set falls back.
    for (int i = 0; i < GameRules::LANES; ++i)
        for (int j = i + 1; j < GameRules::LANES; ++j)
            if (keys[i] == keys[j])
                return fallBack("The stored lane keys give " + keys[i] + " to lanes " + std::to_string(i + 1) + " and " +
                                std::to_string(j + 1));
    return keys;
}

KeyBindings::Result KeyBindings::Bind(int lane, const std::string& key) {
    if (lane < 0 || lane >= GameRules::LANES || !IsBindable(key)) return {Result::Status::NotAKey, -1};
    Keys keys = Load();
    // Has to come before LaneOf, which would find the lane itself and report its own key as taken.
    if (keys[lane] == key) return {Result::Status::Unchanged, -1};
    const int other = LaneOf(keys, key);
    if (other >= 0) return {Result::Status::Taken, other};
    keys[lane] = key;
    // All four: a damaged store that read as the defaults is whole again afterwards.
    for (int i = 0; i < GameRules::LANES; ++i) Prefs::SetString(PREF_KEYS[i], keys[i]);
    return {Result::Status::Bound, -1};
}

void KeyBindings::ResetToDefaults() {
    // Writes the defaults out instead of removing the entries, which replaces damaged values too.
    for (int i = 0; i < GameRules::LANES; ++i) Prefs::SetString(PREF_KEYS[i], DEFAULT_KEYS[i]);
}

} // namespace tessaly
