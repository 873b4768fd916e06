#include "game/menus/BottomNavEventManager.h"

#include "engine/core/FrameHooks.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/menus/LanguageReload.h"
#include "game/menus/LevelPanel.h"
#include "game/menus/MusicListItem.h"
#include "game/menus/TopBarStore.h"
#include "game/progression/Level.h"
#include "game/shell/LocalizedLabel.h"
#include "game/shell/SharedResources.h"
#include "game/shell/UtilitiesLerp.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

namespace tessaly {

namespace {
using L = LocalizationManager;

bool Showing(engine::Node* dialog) { return dialog && !dialog->isDestroyed() && dialog->activeSelf(); }

engine::Label* LabelNamed(const char* name) {
    engine::Node* n = engine::Node::Find(name);
    return n ? n->GetComponent<engine::Label>() : nullptr;
}
} // namespace

void BottomNavEventManager::Awake() {
    if (bottomNavEventManager && bottomNavEventManager != this && !bottomNavEventManager->node()->isDestroyed()) {
        engine::Node::Destroy(node());
        return;
    }
    _isLive = true;
    bottomNavEventManager = this;
    engine::Node::DontDestroyOnLoad(node());
    // A kept root is drawn before the scenes made after it: the bar goes to the end of the root
    // list each frame, with the shell (its dialogs and fader) after it.
    _drawOrderHook = engine::FrameHooks::Add(engine::FrameHooks::Hook::Layout, [bar = node()] {
        if (bar->parent() || bar->isDestroyed()) return;
        bar->SetAsLastSibling();
        if (SharedResources::sharedResources) {
            engine::Node* shell = SharedResources::sharedResources->node();
            if (!shell->parent() && !shell->isDestroyed()) shell->SetAsLastSibling();
        }
    });
}

void BottomNavEventManager::OnDestroy() {
    if (_drawOrderHook) engine::FrameHooks::Remove(_drawOrderHook);
    _drawOrderHook = 0;
    _wallet = {};
    if (bottomNavEventManager == this) bottomNavEventManager = nullptr;
}

void BottomNavEventManager::Start() {
    if (!_isLive) return;
    LocalizedLabel::Show(_view.lvlDialogTxt, L::Keys::Level);
    LocalizedLabel::Show(_view.storeDialogTxt, L::Keys::Store);

    _wallet = {LabelNamed("experience txt"), LabelNamed("diamond txt")};
    if (_wallet.coins) StartRoutine(Utilities::Lerp::LerpTextValue(_wallet.coins, 0, SharedData::Coins, false));
    if (_wallet.diamonds) StartRoutine(Utilities::Lerp::LerpTextValue(_wallet.diamonds, 0, SharedData::Diamond, false));

    Level();
    Level::ApplyAtStart();
    LocalizedLabel::ShowNumber(_view.lvlTxt, SharedData::Level);

    StartRoutine(TopBarStore::BuildList(*this));

    if (_view.settingsButton)
        BindClick(_view.settingsButton, [] { SharedResources::OnPageSelected(Config::PAGE_SETTINGS); });
    if (_view.changeLanguage) {
        if (auto* image = _view.changeLanguage->node()->GetComponent<engine::Image>())
            image->SetSprite(SharedData::UserData::Language == "FA" ? _view.enSprite : _view.faSprite);
        BindClick(_view.changeLanguage, [this] { LanguageReload::Ask(*this); });
    }
    LocalizedLabel::Show(_view.levelDescribtion, L::Keys::Level);
}

void BottomNavEventManager::Update() {
    if (!_isLive || !_view.bar) return;
    const std::string& page = SharedResources::CURRENT_PAGE;
    bool show = page == Config::PAGE_MAIN_MENU || page == Config::PAGE_RESULT_PAGE;
    if (_view.bar->activeSelf() != show) _view.bar->SetActive(show);
    // The way to the settings only from the menu: leaving the result page through it would
    // come back to the menu and lose the result page's double coin.
    if (_view.settingsButton) {
        const bool cog = page == Config::PAGE_MAIN_MENU;
        if (_view.settingsButton->node()->activeSelf() != cog) _view.settingsButton->node()->SetActive(cog);
    }
    // The panels belong to the menu: leaving it closes them.
    if (!show) {
        if (Showing(_view.storeDialog)) _view.storeDialog->SetActive(false);
        if (Showing(_view.dialogLevel)) _view.dialogLevel->SetActive(false);
    }
}

void BottomNavEventManager::openDialogLevel() {
    SharedResources::Audio::PlayTabButtonSound();
    LevelPanel::Open(_view);
}

void BottomNavEventManager::StoreDialog() {
    SharedResources::Audio::PlayTabButtonSound();
    TopBarStore::Open(_view);
}

void BottomNavEventManager::storeButton() {
    if (_view.storeDialog) _view.storeDialog->SetActive(true);
}

void BottomNavEventManager::CloseDialog(engine::Node* dialog) {
    SharedResources::Audio::PlayTabButtonSound();
    if (dialog) dialog->SetActive(false);
}

bool BottomNavEventManager::TakeBack() {
    BottomNavEventManager* top = bottomNavEventManager;
    if (!top) return false;
    if (TopBarStore::Close(top->view())) return true;
    if (Showing(top->view().dialogLevel)) {
        top->view().dialogLevel->SetActive(false);
        return true;
    }
    return false;
}

} // namespace tessaly
