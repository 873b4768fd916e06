#include "game/shell/LocalizedLabel.h"

#include "engine/ui/Label.h"
#include "game/state/LocalizationManager.h"

namespace tessaly::LocalizedLabel {

void UseFont(engine::Label* label, const std::string& path) {
    if (label && !path.empty()) label->SetFont(path);
}

void UseTextFont(engine::Label* label) { UseFont(label, LocalizationManager::GetLocalizedFont()); }

void UseNumberFont(engine::Label* label) { UseFont(label, LocalizationManager::GetLocalizedFontNumber()); }

void Show(engine::Label* label, const std::string& key) { ShowText(label, LocalizationManager::GetLocalizedValue(key)); }

void ShowText(engine::Label* label, const std::string& text) {
    if (!label) return;
    UseTextFont(label);
    label->SetText(text);
}

void ShowNumber(engine::Label* label, int value) {
    if (!label) return;
    label->SetText(LocalizationManager::GetLocalizedNumber(value));
    UseNumberFont(label);
}

} // namespace tessaly::LocalizedLabel
