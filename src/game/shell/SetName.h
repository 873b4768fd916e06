#pragma once
#include <unordered_map>

#include "engine/core/Behaviour.h"

namespace engine {
class RtlLabel;
}

namespace tessaly {

// A busy label: shows the localized "PleaseWait" in the text font.
class SetName : public engine::Cloneable<SetName, engine::Behaviour> {
public:
    engine::RtlLabel* go = nullptr;

    void Start() override;
    void OnCloned(const std::unordered_map<const engine::Node*, engine::Node*>& copies) override;
};

} // namespace tessaly
