#include "game/pages/GamePages.h"

#include "game/ads/HouseAds.h"
#include "game/gameplay/GameScene.h"
#include "game/menus/BottomNavEventManager.h"
#include "game/menus/MainMenuScene.h"
#include "game/progression/ResultPage.h"
#include "game/shell/ShellScenes.h"
#include "game/shell/ShellSteps.h"

namespace tessaly {

void GamePages::RegisterAll() {
    GameScene::Register();
    ResultPage::Register();
    MainMenuScene::Register();
    ShellSteps::getStoreProducts = BottomNavEventManager::StartLoadingStoreProducts;
    ShellSteps::topBarTakesBack = BottomNavEventManager::TakeBack;
    ResultPage::topBarLabels = [] {
        return ResultPage::TopBarLabels{BottomNavEventManager::coinsTxt, BottomNavEventManager::diamondTxt};
    };
    HouseAds::RegisterPreview();
    ShellScenes::RegisterShellScenes();   // last: it fills in only the names still free
}

} // namespace tessaly
