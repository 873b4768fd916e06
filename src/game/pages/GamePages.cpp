#include "game/pages/GamePages.h"

#include "game/ads/HouseAds.h"
#include "game/gameplay/GameScene.h"
#include "game/progression/ResultPage.h"
#include "game/shell/ShellScenes.h"

namespace tessaly {

void GamePages::RegisterAll() {
    GameScene::Register();
    ResultPage::Register();
    HouseAds::RegisterPreview();
    ShellScenes::RegisterShellScenes();   // last: it fills in only the names still free
}

} // namespace tessaly
