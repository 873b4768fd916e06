#include "game/menus/MenuText.h"

#include "engine/ui/Label.h"
#include "game/state/LocalizationManager.h"

namespace tessaly::menus {

namespace {
void UseFont(engine::Label* label, const std::string& path) {
    if (!label) return;
    if (path.empty())
        label->SetFont(static_cast<engine::Font*>(nullptr));
    else
        label->SetFont(path);
}
} // namespace

void UseTextFont(engine::Label* label) { UseFont(label, LocalizationManager::GetLocalizedFont()); }

void UseNumberFont(engine::Label* label) { UseFont(label, LocalizationManager::GetLocalizedFontNumber()); }

} // namespace tessaly::menus
