#pragma once

namespace engine {
class Node;
}

namespace tessaly {

struct GameView;

// Builds "GameScene": a light board of four lanes (a lighter header band at its top, under the
// tiles) with the wrong-tap buttons and red lane flashes
// under the tiles, the four spawn anchors at the top edge of the play area, the tile pool, the
// standard and stretched tile templates, the score and the progress bar with its stars and
// crowns, the start button, the loss panel and the message shown when a song cannot be played.
//
// The contract GamePage relies on (checked by a test), in its GameView:
// startPositionCreateButton[i] is the anchor of lane i at the top of the canvas (y = 1920, or the
// taller canvas of a phone's screen); oneRow is 270 x the canvas's height;
// TileStretched's child 2 carries a Scrollbar;
// pauseMenu's child 1 is an Image with a fill amount; startGame's child 0 is an Image and its
// child 1 an RtlLabel; redButton[i] and redImage[i] cover lane i.
class GameScene {
public:
    static constexpr float LANE_WIDTH = 270;
    static constexpr float PLAY_HEIGHT = 1920;
    // The play area's height as built: the canvas's (PLAY_HEIGHT, or taller on a tall screen).
    static float PlayHeight();
    // The strip at the top that a phone's status bar covers: the header keeps clear of it.
    static constexpr float TOP_SAFE_AREA = 48;
    // The header band at the top of the board, under the tiles: the progress bar and the score.
    static constexpr float HEADER_HEIGHT = 360;

    // Builds the scene under a new root with its GamePage, which holds the parts made; returns
    // a copy of them.
    static GameView Build();
    // Registers the builder under the page name "GameScene".
    static void Register();
};

} // namespace tessaly
