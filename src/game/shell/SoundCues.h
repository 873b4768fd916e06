#pragma once
#include <array>
#include <memory>
#include <string_view>

#include "engine/audio/AudioClip.h"
#include "engine/audio/SoundCanvas.h"

namespace tessaly {

// The game's short sounds and background loops, synthesized at start-up (no recorded samples).
// Names are those of the shell's sound sources; the song source has no cue of its own.
class SoundCues {
public:
    static constexpr int RATE = engine::SoundCanvas::RATE;
    static constexpr std::array<std::string_view, 10> NAMES = {
        "CoinsCounter", "WinnerSound", "DBSound", "BackgroundMusic", "EndLoadingSound",
        "TabButtonSound", "FillSquareDbSound", "BackgroundDB", "LoserSound", "ClickSound",
    };

    // A loaded mono clip, or null for a name that has no cue. The two background loops end where
    // they begin, so they loop without a seam.
    static std::shared_ptr<engine::AudioClip> Make(std::string_view name);
    // The same sound, synthesized ahead of its need (Workers::RunAhead): the clip is Loading until
    // it is done (a source playing it waits at its edge), so neither building the shell nor the
    // frames after it wait for the long loops.
    // Each name is synthesized once per process; later shells share the clip.
    static std::shared_ptr<engine::AudioClip> Shared(std::string_view name);
};

} // namespace tessaly
