#include "game/menus/LanguageReload.h"

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "game/ads/AdsProviders.h"
#include "game/menus/BottomNavEventManager.h"
#include "game/menus/MenuSeams.h"
#include "game/shell/SharedResources.h"
#include "game/state/AccountManager.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

namespace tessaly::LanguageReload {

using L = LocalizationManager;

void Ask(engine::Behaviour& owner) {
    SharedResources::Audio::PlayTabButtonSound();
    menus::AskYesNo(L::GetLocalizedValue(L::Keys::ChangeLanguage), [&owner] { Switch(owner); });
}

void Switch(engine::Behaviour& owner) {
    std::string language = SharedData::UserData::Language == "FA" ? "EN" : "FA";
    AccountManager::SetLanguage(language);
    SharedData::UserData::Language = language;
    // The game starts again at the splash screen, as at launch: no page requested yet and the
    // splash current. Otherwise the new shell would load the still-requested menu at once, the
    // start-up's gate would then mark the splash current under it (so the menu builds no song
    // list) and its own request for the menu would be no change.
    SharedResources::CURRENT_PAGE = Config::PAGE_SPALSH_SCREEN;
    Config::FRAGMENT_CURRENT.clear();
    owner.StartRoutine(AsynchronousLoad(Config::PAGE_SPALSH_SCREEN));
}

engine::Routine AsynchronousLoad(std::string sceneName) {
    std::string name = sceneName;
    for (size_t at = name.find("playground_"); at != std::string::npos; at = name.find("playground_"))
        name.erase(at, 11);
    std::shared_ptr<engine::AsyncOperation> load = engine::SceneManager::LoadAsync(name);
    if (!load) co_return;
    load->allowSceneActivation = false;
    while (!load->isDone()) {
        if (load->progress() >= 0.9f && !load->allowSceneActivation) {
            load->allowSceneActivation = true;
            // The game's ad driver is named after its class; the first scene makes it afresh too.
            for (const std::string& object : {std::string("ads"), SharedResources::NODE_NAME,
                                              BottomNavEventManager::NODE_NAME, std::string("TapsellManager"),
                                              AdsProviders::NODE_NAME})
                if (engine::Node* n = engine::Node::Find(object)) engine::Node::Destroy(n);
        }
        co_await engine::NextFrame{};
    }
}

} // namespace tessaly::LanguageReload
