#include "game/shell/ImproveText.h"
#include "game/shell/LocalizedLabel.h"

#include "engine/ui/RtlLabel.h"
#include "game/state/LocalizationManager.h"
#include "engine/ui/Remap.h"

namespace tessaly {

void ImproveText::Start() {
    LocalizedLabel::Show(buttonB, LocalizationManager::Keys::Free);
    LocalizedLabel::Show(buttonO, LocalizationManager::Keys::PLAY);
}

void ImproveText::OnCloned(const std::unordered_map<const engine::Node*, engine::Node*>& copies) {
    buttonB = engine::RemapComponent(buttonB, copies);
    buttonO = engine::RemapComponent(buttonO, copies);
}

} // namespace tessaly
