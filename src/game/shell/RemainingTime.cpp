#include "game/shell/RemainingTime.h"

#include "engine/ui/Image.h"
#include "engine/ui/Remap.h"

namespace tessaly {

void RemainingTime::Update() {
    if (progress) progress->SetFillAmount(progress->fillAmount() - DRAIN_PER_FRAME);
}

void RemainingTime::OnCloned(const std::unordered_map<const engine::Node*, engine::Node*>& copies) {
    progress = engine::RemapComponent(progress, copies);
}

} // namespace tessaly
