#include "game/content/FallingTiles.h"

#include "engine/core/Node.h"
#include "engine/routine/Time.h"

namespace tessaly {

void FallingTiles::Update() {
    engine::Node* lanes = node();
    const float span = height > 0 ? height : lanes->rect.sizeDelta.y;
    for (const auto& tile : lanes->children()) {
        auto& rect = tile->rect;
        rect.anchoredPosition.y -= speed * engine::Time::deltaTime;
        const float tileHeight = rect.sizeDelta.y;
        // Below the bottom edge: back above the top edge by the whole cycle.
        if (rect.anchoredPosition.y < -(span + tileHeight) / 2) rect.anchoredPosition.y += span + tileHeight;
    }
}

} // namespace tessaly
