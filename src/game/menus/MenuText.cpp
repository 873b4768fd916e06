#include "game/menus/MenuText.h"

#include <algorithm>
#include <limits>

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

int AddToBalance(int balance, std::int64_t delta) {
    std::int64_t result = static_cast<std::int64_t>(balance) + delta;
    return static_cast<int>(std::clamp<std::int64_t>(result, 0, std::numeric_limits<int>::max()));
}

} // namespace tessaly::menus
