#pragma once
#include <unordered_map>

#include "engine/core/Behaviour.h"

namespace engine {
class Image;
}

namespace tessaly {

// A draining bar: the filled image loses 0.006 of its fill every frame (not every second).
class RemainingTime : public engine::Cloneable<RemainingTime, engine::Behaviour> {
public:
    engine::Image* progress = nullptr;

    static constexpr float DRAIN_PER_FRAME = 0.006f;

    void Update() override;
    void OnCloned(const std::unordered_map<const engine::Node*, engine::Node*>& copies) override;
};

} // namespace tessaly
