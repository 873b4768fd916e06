#pragma once
#include <string_view>

namespace engine {
class Sprite;
}

namespace tessaly {

// The game's icons, painted in code and added to the engine's picture registry the first time
// one is asked for: "star", "crown", "coin", "gem", "lock", "play", "video_camera", "close",
// "toggle_fa" and "toggle_en". The engine's plain shapes ("white", "tile", "panel", "circle",
// "ring") are found here too.
struct GamePictures {
    // Null (and a log line) for an unknown name.
    static const engine::Sprite* Named(std::string_view name);
    // Adds the game's icons to the registry (once), so image builders that take a picture's
    // name find them.
    static void Register();
};

} // namespace tessaly
