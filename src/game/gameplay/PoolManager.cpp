#include "game/gameplay/PoolManager.h"

#include "engine/core/Node.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Animator.h"
#include "game/gameplay/GameRules.h"

namespace tessaly {

void PoolManager::Awake() {
    Instance = this;
    for (int i = 0; i < INITIAL_TILES; ++i) CreateTile();
}

void PoolManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

engine::Node* PoolManager::CreateTile() {
    engine::Node* copy = engine::Node::Instantiate(tile, poolHolder);
    // Sized from the screen: a quarter of its width and of its height.
    const engine::Vec2 screen = engine::RectTransform::CanvasSize();
    copy->rect.sizeDelta = {screen.x * 0.25f, screen.y * 0.25f};
    copy->tag = GameRules::TAG_STANDARD;
    allCreatedTile.push_back(copy);
    copy->SetActive(false);
    return copy;
}

engine::Node* PoolManager::ReturnObjectFromRequest() {
    if (currentAvailableTile >= static_cast<int>(allCreatedTile.size())) currentAvailableTile = 0;
    engine::Node* atCursor = allCreatedTile[currentAvailableTile];
    if (!atCursor->activeSelf()) {
        ++currentAvailableTile;
        return atCursor;
    }
    // The tile at the cursor is still in use: grow, and leave the cursor where it is.
    return CreateTile();
}

void PoolManager::ReturnObjectToPool(engine::Node* t) {
    if (auto* animator = t->GetComponent<engine::Animator>()) animator->Clear();
    if (engine::Node* flash = t->FindChild(GameRules::TILE_FLASH)) flash->SetActive(false);
    t->SetActive(false);
    t->SetParent(poolHolder);
}

} // namespace tessaly
