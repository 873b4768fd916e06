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

std::string Shorten(const std::string& text, int maxCodepoints) {
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == maxCodepoints) return text.substr(0, i) + "\xE2\x80\xA6";
        ++count;
    }
    return text;
}

int AddToBalance(int balance, std::int64_t delta) {
    std::int64_t result = static_cast<std::int64_t>(balance) + delta;
    return static_cast<int>(std::clamp<std::int64_t>(result, 0, std::numeric_limits<int>::max()));
}

} // namespace tessaly::menus
