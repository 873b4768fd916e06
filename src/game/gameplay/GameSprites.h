#pragma once

namespace engine {
class Sprite;
}

namespace tessaly {

// The game board's own pictures, painted from the engine's shapes: the dark standard tile, the
// dark held tile, and the unlit star and crown of the progress bar.
struct GameSprites {
    static const engine::Sprite* Tile();         // "game_tile"
    static const engine::Sprite* HeldTile();     // "game_tile_held"
    static const engine::Sprite* StarDim();      // "star_dim"
    static const engine::Sprite* CrownDim();     // "crown_dim"
    static const engine::Sprite* Star();         // the lit star ("star")
    static const engine::Sprite* Crown();        // the lit crown ("crown")
};

} // namespace tessaly
