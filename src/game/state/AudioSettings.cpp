#include "game/state/AudioSettings.h"

#include "engine/audio/AudioDevice.h"
#include "engine/platform/Log.h"
#include "engine/platform/Prefs.h"

using engine::Prefs;

namespace tessaly {

namespace {

// The stored integer under `key`, or `fallback` (and the key noted as damaged) when the key holds
// something else or a value `valid` refuses. An absent key is the default, not damage.
template <class Valid>
int ReadInt(const std::string& key, int fallback, Valid valid, std::vector<std::string>& damaged) {
    if (!Prefs::HasKey(key)) return fallback;
    // A text value reads as either sentinel; only an integer reads as both alike.
    const int a = Prefs::GetInt(key, 0);
    const int b = Prefs::GetInt(key, 1);
    if (a == b && valid(a)) return a;
    engine::Log::Warning("Settings: the stored \"" + key + "\" is not usable (" +
                         (a == b ? std::to_string(a) : "\"" + Prefs::GetString(key) + "\"") + "); the default is used");
    damaged.push_back(key);
    return fallback;
}

bool IsSwitch(int v) { return v == 0 || v == 1; }

} // namespace

bool AudioSettings::IsBlockChoice(int frames) { return engine::AudioDevice::IsBlockChoice(frames); }

AudioSettings AudioSettings::Load() {
    AudioSettings s;
    s.offsetMs = ReadInt(KEY_OFFSET, 0, [](int v) { return IsOffset(v); }, s.damaged);
    s.soundOn = ReadInt(KEY_SOUND, 1, IsSwitch, s.damaged) == 1;
    s.musicOn = ReadInt(KEY_MUSIC, 1, IsSwitch, s.damaged) == 1;
    s.blockFrames = ReadInt(KEY_BLOCK, DEFAULT_BLOCK_FRAMES, IsBlockChoice, s.damaged);
    return s;
}

bool AudioSettings::SaveOffset(int ms) {
    if (!IsOffset(ms)) return false;
    Prefs::SetInt(KEY_OFFSET, ms);
    return true;
}

void AudioSettings::SaveSound(bool on) { Prefs::SetInt(KEY_SOUND, on ? 1 : 0); }
void AudioSettings::SaveMusic(bool on) { Prefs::SetInt(KEY_MUSIC, on ? 1 : 0); }

bool AudioSettings::SaveBlockFrames(int frames) {
    if (!IsBlockChoice(frames)) return false;
    Prefs::SetInt(KEY_BLOCK, frames);
    return true;
}

} // namespace tessaly
