#pragma once
#include <vector>

#include "engine/core/Behaviour.h"

namespace engine {
class Node;
}

namespace tessaly {

// The pool of standard tiles: 7 made when the scene starts, reused in turn, grown by one whenever
// the tile at the cursor is still falling. Tiles are never destroyed by the pool.
class PoolManager : public engine::Cloneable<PoolManager, engine::Behaviour> {
public:
    static constexpr int INITIAL_TILES = 7;
    static inline PoolManager* Instance = nullptr;

    engine::Node* tile = nullptr;         // template the pool clones
    engine::Node* poolHolder = nullptr;   // parent of idle tiles

    std::vector<engine::Node*> allCreatedTile;
    int currentAvailableTile = 0;

    void Awake() override;
    void OnDestroy() override;

    engine::Node* ReturnObjectFromRequest();
    void ReturnObjectToPool(engine::Node* tile);

private:
    engine::Node* CreateTile();
};

} // namespace tessaly
