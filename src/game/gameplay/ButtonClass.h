#pragma once
#include <cstdint>

#include "game/gameplay/Stopwatch.h"

namespace engine {
class Node;
class Scrollbar;
}

namespace tessaly {

// The game's record of one tile on screen.
struct ButtonClass {
    int32_t column = 0;
    engine::Node* go = nullptr;           // the pooled standard tile or the created stretched tile
    float height = 0;                     // canvas units, read right after placement
    float elapsed = 0;                    // travel time in ms
    engine::Scrollbar* progress = nullptr;   // hold progress of a stretched tile (its child 2)
    bool clicked = false;                 // a touch began on it: it is safe at the end of its fall
    bool haveProgress = false;            // a held touch still drives `progress`
    Stopwatch stopwatch;                  // a new, stopped stopwatch
};

} // namespace tessaly
