#include "game/pages/GamePages.h"

#include "game/ads/HouseAds.h"
#include "game/content/AssetsManager.h"
#include "game/content/WaitingPage.h"
#include "game/gameplay/GamePage.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/KeyBindingPanel.h"
#include "game/menus/BottomNavEventManager.h"
#include "game/menus/Main.h"
#include "game/menus/MainMenuScene.h"
#include "game/progression/ResultPage.h"
#include "game/settings/SettingsPage.h"
#include "game/settings/SettingsScene.h"
#include "game/shell/GamePictures.h"
#include "game/shell/PageBackKeys.h"
#include "game/shell/ShellScenes.h"
#include "game/shell/ShellSteps.h"
#include "game/state/Config.h"

namespace tessaly {

void GamePages::RegisterAll() {
    GamePictures::Register();   // the pages' builders find the game's icons by name
    GameScene::Register();
    ResultPage::Register();
    MainMenuScene::Register();
    ShellSteps::getStoreProducts = BottomNavEventManager::StartLoadingStoreProducts;
    ShellSteps::topBarTakesBack = BottomNavEventManager::TakeBack;
    ResultPage::topBarLabels = [] {
        return ResultPage::TopBarLabels{BottomNavEventManager::coinsTxt, BottomNavEventManager::diamondTxt};
    };
    HouseAds::RegisterPreview();
    KeyBindingPanel::RegisterPreview();
    WaitingPage::Register();
    SettingsScene::Register();
    ShellSteps::loadStoredCatalog = AssetsManager::LoadStoredCatalog;
    ShellSteps::checkAssets = AssetsManager::CheckAssets;
    RegisterBackKeys();
    ShellScenes::RegisterShellScenes();   // last: it fills in only the names still free
}

void GamePages::RegisterBackKeys() {
    PageBackKeys::Register(Config::PAGE_MAIN_MENU, Main::TakeBack);
    PageBackKeys::Register(Config::PAGE_WAITING_SCENE, WaitingPage::TakeBack);
    PageBackKeys::Register(Config::PAGE_PLAYGROUND_GAME, GamePage::TakeBack);
    PageBackKeys::Register(Config::PAGE_RESULT_PAGE, ResultPage::TakeBack);
    PageBackKeys::Register(Config::PAGE_SETTINGS, SettingsPage::TakeBack);
}

} // namespace tessaly
