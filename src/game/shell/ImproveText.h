#pragma once
#include <unordered_map>

#include "engine/core/Behaviour.h"

namespace engine {
class RtlLabel;
}

namespace tessaly {

// A price button's two labels: the localized "Free" and "PLAY" in the text font.
class ImproveText : public engine::Cloneable<ImproveText, engine::Behaviour> {
public:
    engine::RtlLabel* buttonB = nullptr;
    engine::RtlLabel* buttonO = nullptr;

    void Start() override;
    void OnCloned(const std::unordered_map<const engine::Node*, engine::Node*>& copies) override;
};

} // namespace tessaly
