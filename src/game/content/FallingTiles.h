#pragma once
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"

namespace engine {
class Node;
}

namespace tessaly {

// The tiles that fall down four lanes while a song is being prepared: each child of the node is
// one tile; it moves down at `speed` canvas units per second and comes back in at the top of its
// lane once it has left the bottom. Driven by game time, so a headless run draws the same frames.
class FallingTiles : public engine::Cloneable<FallingTiles, engine::Behaviour> {
public:
    float speed = 520;   // canvas units per second
    float height = 0;    // the lanes' height (the node's own height when 0)

    void Update() override;
};

} // namespace tessaly
