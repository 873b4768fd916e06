#pragma once
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"

namespace tessaly {

// The player's sound settings in the preference store, under keys of their own: the audio/visual
// offset, the sound and music switches and the output block size. (The stored "canPlaySound" and
// "canPlayMusic" are other switches: they gate a few cues and are read by the shell's audio.)
//
// A stored value that is not what the setting can hold (text in an integer slot, an offset out of
// range, a block size that is not a choice) reads as the default and is reported in `damaged`, so
// the settings page can say so; it is not rewritten until the player changes the setting.
struct AudioSettings {
    static inline const std::string KEY_OFFSET = "avOffsetMs";
    static inline const std::string KEY_SOUND = "soundOn";
    static inline const std::string KEY_MUSIC = "musicOn";
    static inline const std::string KEY_BLOCK = "audioBlockFrames";

    // Positive: the sound reaches the player this much after the picture (wireless headphones),
    // so the tiles are held back by as much.
    static constexpr int MIN_OFFSET_MS = -300;
    static constexpr int MAX_OFFSET_MS = 300;
    static constexpr int DEFAULT_BLOCK_FRAMES = engine::AudioDevice::DEFAULT_BLOCK_FRAMES;

    int offsetMs = 0;
    bool soundOn = true;
    bool musicOn = true;
    int blockFrames = DEFAULT_BLOCK_FRAMES;
    std::vector<std::string> damaged;   // keys whose stored value was unusable

    static AudioSettings Load();
    static bool IsOffset(long long ms) { return ms >= MIN_OFFSET_MS && ms <= MAX_OFFSET_MS; }
    static bool IsBlockChoice(int frames);

    // Each stores one value at once; false (nothing stored) when it is out of range.
    static bool SaveOffset(int ms);
    static void SaveSound(bool on);
    static void SaveMusic(bool on);
    static bool SaveBlockFrames(int frames);

    // The stored offset alone (the game scene reads it when it starts).
    static int OffsetMs() { return Load().offsetMs; }
};

} // namespace tessaly
