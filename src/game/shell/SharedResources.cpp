#include "game/shell/SharedResources.h"

#include <exception>

#include "engine/audio/AudioSource.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/Node.h"
#include "engine/routine/Time.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "game/net/ClientIdentity.h"
#include "game/net/Crypto.h"
#include "game/state/AccountManager.h"
#include "game/state/SharedData.h"
#include "game/state/Config.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/SceneLoader.h"
#include "game/shell/Toast.h"
#include "game/shell/WaitingDialog.h"
#include "game/shell/YesOrNoDialog.h"

namespace tessaly {

namespace {
// What every request envelope says about the player and the build, read on the main thread.
ClientIdentity CurrentIdentity() {
    ClientIdentity identity;
    identity.userId = SharedData::UserData::UserId;
    identity.storedUserId = AccountManager::GetStoredUserId();
    if (SharedData::UserData::Language.empty())
        identity.language = std::nullopt;
    else
        identity.language = SharedData::UserData::Language;
    identity.appName = SharedData::AppName;
    identity.market = Config::MARKET_NAME();
    identity.appVersion = Config::APP_VERSION();
    if (!SharedData::Country.empty()) identity.country = SharedData::Country;
    return identity;
}
WaitingDialog gWaitingDialog;
YesOrNoDialog gYesOrNoDialog;
MessageDialog gMessageDialog;
} // namespace

WaitingDialog* SharedResources::waitingDialog = &gWaitingDialog;
YesOrNoDialog* SharedResources::yesOrNoDialog = &gYesOrNoDialog;
MessageDialog* SharedResources::messageDialog = &gMessageDialog;

void SharedResources::BindDialogs(engine::Node* shell) {
    BaseDialog* dialogs[] = {waitingDialog, yesOrNoDialog, messageDialog};
    for (int i = 0; i < 3; ++i) {
        dialogs[i]->dialogObject = shell->GetChild(i);
        dialogs[i]->isCancelable = true;
        if (!dialogs[i]->dialogObject) engine::Log::Error(std::string("the shell has no ") + dialogs[i]->name());
    }
    Toast::dialogGo = shell->GetChild(3);
    if (!Toast::dialogGo) engine::Log::Error("the shell has no toast");
}

void SharedResources::Awake() {
    engine::Time::targetFrameRate = 60;
    // A copy of a shell starts as a new one.
    _drawLastHook = 0;
    _lastVisiblePage.clear();
    if (sharedResources && sharedResources != this && !sharedResources->node()->isDestroyed()) {
        engine::Node::Destroy(node());
        return;
    }
    sharedResources = this;
    engine::Node::DontDestroyOnLoad(node());
    // A kill in the middle of a credentials write leaves its temporary file behind.
    Crypto::RemoveUnfinishedWrites();
    UseStoredIdentity();
    // The shell carries the dialogs and the fader, so it draws over every page: after each scene
    // activation (and before drawing) it goes back to the end of the root list.
    _drawLastHook = engine::FrameHooks::Add(engine::FrameHooks::Hook::Layout, [shell = node()] {
        if (!shell->parent() && !shell->isDestroyed()) shell->SetAsLastSibling();
    });
}


void SharedResources::UseStoredIdentity() { ClientIdentity::SetProvider(CurrentIdentity); }

bool SharedResources::SaveCredential(int userId, const std::optional<std::string>& credential) {
    return Crypto::SaveCredential(userId, credential);
}

void SharedResources::Start() {
    if (sharedResources != this) return;
    if (runsStartUp) {
        if (startUpAfterFirstFrame) StartRoutine(StartUpInNextFrame());
        else StartUpSequence();
        return;
    }
    BindDialogs(node());
    Audio::Bind(node());
}

engine::Routine SharedResources::StartUpInNextFrame() {
    co_await engine::NextFrame{};
    StartUpSequence();
}

void SharedResources::OnDestroy() {
    if (_drawLastHook) engine::FrameHooks::Remove(_drawLastHook);
    _drawLastHook = 0;
    Audio::Unbind(node());
    for (BaseDialog* dialog : std::initializer_list<BaseDialog*>{waitingDialog, yesOrNoDialog, messageDialog})
        dialog->Unbind(node());
    Toast::Unbind(node());
    if (sharedResources == this) sharedResources = nullptr;
}

void SharedResources::SceneCheck() {
    if (Config::FRAGMENT_CURRENT == _lastVisiblePage || Config::FRAGMENT_CURRENT.empty()) return;
    _lastVisiblePage = Config::FRAGMENT_CURRENT;
    StartRoutine(SceneLoader::AsynchronousLoad(Config::FRAGMENT_CURRENT));
}

void SharedResources::OnPageSelected(const std::string& fragmentPage) {
    if (CURRENT_PAGE == fragmentPage) return;
    // The page entered first, then the page left; both may start a fade-out, which then overlap.
    if (fragmentPage == Config::PAGE_MAIN_MENU) {
        if (!(Audio::BackgroundMusic && Audio::BackgroundMusic->isPlaying())) Audio::PlayBackGroundMainMenuMusic();
    } else if (fragmentPage == Config::PAGE_PLAYGROUND_GAME) {
        Audio::StopBackGroundMainMenuMusic(false);
    } else if (fragmentPage == Config::PAGE_RESULT_PAGE) {
        Audio::StopGameSound();
        Audio::PlayBackGroundMainMenuMusic();
    }
    if (CURRENT_PAGE == Config::PAGE_MAIN_MENU) {
        Audio::StopBackGroundMainMenuMusic(true);
    } else if (CURRENT_PAGE == Config::PAGE_PLAYGROUND_GAME) {
        Audio::StopGameSound();
    }
    CURRENT_PAGE = fragmentPage;
    Config::FRAGMENT_CURRENT = fragmentPage;
}

} // namespace tessaly
