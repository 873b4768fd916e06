#include "game/pages/GamePages.h"

#include "game/content/AssetsManager.h"
#include "game/content/WaitingPage.h"
#include "game/gameplay/GameScene.h"
#include "game/progression/ResultPage.h"
#include "game/shell/ShellScenes.h"
#include "game/shell/ShellSteps.h"

namespace tessaly {

void GamePages::RegisterAll() {
    GameScene::Register();
    ResultPage::Register();
    WaitingPage::Register();
    ShellSteps::loadStoredCatalog = AssetsManager::LoadStoredCatalog;
    ShellSteps::checkAssets = AssetsManager::CheckAssets;
    ShellScenes::RegisterShellScenes();   // last: it fills in only the names still free
}

} // namespace tessaly
