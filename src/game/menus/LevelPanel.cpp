#include "game/menus/LevelPanel.h"

#include <string>

#include "engine/core/Node.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/menus/TopBarView.h"
#include "game/progression/Level.h"
#include "game/shell/LocalizedLabel.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

namespace tessaly::LevelPanel {

using L = LocalizationManager;

void Open(const TopBarView& view) {
    if (view.dialogLevel) view.dialogLevel->SetActive(true);
    Level();
    const auto& table = Level::Xp;
    int i = Level::FirstAbove(SharedData::Xp);
    auto fill = [&view](float amount) {
        if (view.progressLevel) view.progressLevel->SetFillAmount(amount);
        if (view.progress) view.progress->SetFillAmount(amount);
    };
    if (i > 0 && i < static_cast<int>(table.size())) {
        long long low = table[static_cast<size_t>(i - 1)];
        long long high = table[static_cast<size_t>(i)];
        long long gained = SharedData::Xp - low;
        if (view.nextLevelXpTxt) {
            view.nextLevelXpTxt->SetText(L::GetLocalizedNumber(std::to_string(gained)) + "/" +
                                         L::GetLocalizedNumber(std::to_string(high - low)));
            LocalizedLabel::UseNumberFont(view.nextLevelXpTxt);
        }
        fill(static_cast<float>(static_cast<double>(gained) / static_cast<double>(high - low)));
        LocalizedLabel::ShowNumber(view.nowLevelTxt, i - 1);
        LocalizedLabel::ShowNumber(view.nextLevelTxt, i);
    } else if (i == 0 && table.size() > 1) {
        fill(static_cast<float>(static_cast<double>(SharedData::Xp - table[0]) / (table[1] - table[0])));
    }
    LocalizedLabel::ShowNumber(view.sumCrown, SharedData::SumCrown);
    LocalizedLabel::ShowNumber(view.sumStars, SharedData::SumStars);
}

} // namespace tessaly::LevelPanel
