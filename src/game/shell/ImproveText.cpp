#include "game/shell/ImproveText.h"

#include "engine/ui/RtlLabel.h"
#include "game/state/LocalizationManager.h"
#include "engine/ui/Remap.h"
#include "game/shell/ShellBehaviourSupport.h"

namespace tessaly {

void ApplyLocalizedText(engine::Label* label, const std::string& key) {
    if (!label) return;
    const std::string& font = LocalizationManager::GetLocalizedFont();
    if (!font.empty()) label->SetFont(font);
    label->SetText(LocalizationManager::GetLocalizedValue(key));
}

void ImproveText::Start() {
    ApplyLocalizedText(buttonB, LocalizationManager::Keys::Free);
    ApplyLocalizedText(buttonO, LocalizationManager::Keys::PLAY);
}

void ImproveText::OnCloned(const std::unordered_map<const engine::Node*, engine::Node*>& copies) {
    buttonB = engine::RemapComponent(buttonB, copies);
    buttonO = engine::RemapComponent(buttonO, copies);
}

} // namespace tessaly
