// The shell's start-up sequence, its account step and update check, the start-up gate and the
// back key.
#include <exception>

#include "engine/core/Application.h"
#include "engine/core/Node.h"
#include "engine/input/Input.h"
#include "engine/platform/Links.h"
#include "engine/platform/Log.h"
#include "engine/routine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/net/APIs.h"
#include "game/net/JsonHelper.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/PageBackKeys.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/shell/ShellSteps.h"
#include "game/shell/Toast.h"
#include "game/shell/Utilities.h"
#include "game/shell/WaitingDialog.h"
#include "game/shell/YesOrNoDialog.h"
#include "game/state/AccountManager.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

namespace tessaly {

namespace {
using Keys = LocalizationManager::Keys;

std::string Text(const std::string& key) { return LocalizationManager::GetLocalizedValue(key); }

// Runs `step`, writing what it threw to the log; false when it threw.
template <class F>
bool Guarded(const char* what, F&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        engine::Log::Error(std::string(what) + " failed: " + e.what());
        return false;
    }
}
} // namespace

// ---- the sequence ----

void SharedResources::StartUpSequence() {
    Guarded("start-up", [this] {
        SharedData::SetAppData();
        AuthenticateUser();
        BindDialogs(node());
        Audio::Bind(node());
        InitLibraries();
        Config::Prepare();
        CheckForSoftwareUpdates();
        LoadStoredCatalog();
        CheckAssets();
        std::string language = AccountManager::GetLanguage();
        SharedData::UserData::Language = language.empty() ? Config::DEFAULT_LANGUAGE_CODE() : language;
    });
}

void SharedResources::InitLibraries() { GetStoreProducts(); }

void SharedResources::GetStoreProducts() {
    if (ShellSteps::getStoreProducts) {
        ShellSteps::getStoreProducts();
        return;
    }
    engine::Log::Error("start-up: no store product fetch in this program; the store stays as built");
    loadCatalogStore = true;
}

void SharedResources::LoadStoredCatalog() {
    if (ShellSteps::loadStoredCatalog) {
        ShellSteps::loadStoredCatalog();
        return;
    }
    engine::Log::Error("start-up: no catalog load in this program; reading the stored or built-in catalog");
    // The stored catalog, or the built-in one (stored as it is) when none reads.
    auto stored = JsonHelper::GetList<Asset>(AccountManager::GetCatalogList());
    if (stored && !AccountManager::GetCatalogList().empty()) {
        SharedData::AssetsCatalog = std::move(*stored);
    } else {
        SharedData::AssetsCatalog = JsonHelper::GetList<Asset>(SharedData::FirstCatalogListMusic).value_or(
            std::vector<Asset>{});
        AccountManager::SetCatalogList(SharedData::FirstCatalogListMusic);
    }
    loadCatalogMusic = true;
    std::string unlock = AccountManager::GetCatalogUnlock();
    UnlockMap list;
    bool read = false;
    if (!unlock.empty()) {
        read = Guarded("reading the unlock list", [&] {
            auto json = nlohmann::json::parse(unlock);
            if (!json.is_object()) throw std::runtime_error("not an object");
            for (auto it = json.begin(); it != json.end(); ++it) list[it.key()] = it.value().get<bool>();
        });
    }
    if (read) {
        SharedData::UnlockList = std::move(list);
    } else {
        SharedData::UnlockList = UnlockMap{};
        SharedData::UnlockList[Config::FIRST_MUSIC_NAME] = true;
        AccountManager::SaveUnlockList();
    }
}

void SharedResources::CheckAssets() {
    if (ShellSteps::checkAssets) {
        ShellSteps::checkAssets();
        return;
    }
    engine::Log::Error("start-up: no catalog refresh in this program; the loaded catalog stays");
    loadCatalogMusic = true;
}

// ---- the account ----

void SharedResources::AuthenticateUser() {
    if (AccountManager::IsLoggedIn()) {
        Authenticate = true;
        return;
    }
    StartRoutine(Utilities::CheckInternetConnection([](bool connected) {
        if (!connected) {
            Authenticate = true;
            return;
        }
        RegisterNewAccount([] {
            if (sharedResources) sharedResources->AuthenticateUser();
        });
    }));
}

void SharedResources::RegisterNewAccount(std::function<void()> onSuccessListener) {
    APIs::registerGuestUser([onSuccessListener = std::move(onSuccessListener)](std::optional<DataClass> reply) {
        Guarded("guest registration", [&] {
            waitingDialog->Dismiss();
            if (!reply) {
                // Start-up goes on without an account; the player is told why.
                Authenticate = true;
                if (sharedResources)
                    engine::StartRoutine(Toast::Show(Text(Keys::NoConnectionPleaseTryAgain), 3),
                                         sharedResources->node());
                return;
            }
            const bool accepted = reply->response == Config::RESPONSE_OK && reply->account && reply->account->id != 0;
            if (accepted) {
                const int id = reply->account->id;
                // The credentials first: when they cannot be written the stored profile stays as it was.
                if (!SaveCredential(id, reply->account->credential)) {
                    OfferRetry();
                    return;
                }
                AccountManager::SaveTogether([&] {
                    AccountManager::SetUserId(id);
                    AccountManager::SetGamerTag(reply->account->gamerTag.value_or(""));
                    AccountManager::SetInstantLoginMode(true);
                });
                SharedData::UserData::UserId = id;
                if (onSuccessListener) onSuccessListener();
                return;
            }
            if (reply->message) {
                messageDialog->Show();
                messageDialog->SetChangeLog(*reply->message);
                messageDialog->SetOnClickListener([] { messageDialog->Dismiss(); }, Text(Keys::Ok));
            }
            OfferRetry();
        });
    });
}

void SharedResources::OfferRetry() {
    engine::Node* retry = engine::Node::Find(ShellScenes::RETRY_BUTTON);
    auto* button = retry ? retry->GetComponent<engine::Button>() : nullptr;
    if (!button) return;
    engine::Node* caption = retry->GetChild(0);
    if (auto* label = caption ? caption->GetComponent<engine::Label>() : nullptr) {
        const std::string& font = LocalizationManager::GetLocalizedFont();
        if (!font.empty()) label->SetFont(font);
        label->SetText(Text(Keys::Register));
    }
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([retry] {
        Audio::PlayTabButtonSound();
        retry->SetActive(false);
        if (sharedResources) sharedResources->AuthenticateUser();
    });
    retry->SetActive(true);
}

// ---- the update check ----

void SharedResources::CheckForSoftwareUpdates() {
    APIs::GetLatestUpdateInfo([](std::optional<DataClass> reply) {
        if (!reply || reply->response != Config::RESPONSE_OK || !reply->updateInfo) return;
        const UpdateInfoClass& info = *reply->updateInfo;
        if (info.version <= Config::APP_VERSION()) return;
        Guarded("update offer", [&] {
            if (info.changes) messageDialog->SetChangeLog(*info.changes);
            if (info.isForce) messageDialog->SetCancelable(false);
            else messageDialog->CloseButton();
            messageDialog->SetOnClickListener(
                [] { engine::Links::Open(Config::MARKET_INTENT_URI_PAGE() + Config::APPLICATION_ID()); },
                Text(Keys::Update));
            messageDialog->Show();
        });
    });
}

void SharedResources::QuitApplication() {
    engine::Log::Info("The player quits");
    engine::Application::Quit();
}

void SharedResources::AskToQuit() { yesOrNoDialog->Show([] { QuitApplication(); }, nullptr, Text(Keys::Quit)); }

// ---- every frame ----

void SharedResources::Update() {
    if (sharedResources != this) return;
    Guarded("shell frame work", [this] {
        if (Authenticate && loadCatalogMusic && loadCatalogStore && completeLoadData) {
            Authenticate = loadCatalogMusic = loadCatalogStore = completeLoadData = false;
            CURRENT_PAGE = Config::PAGE_SPALSH_SCREEN;
            // Only this frame's work waits; the next frames run their own.
            StartRoutine(GateOpened());
            return;
        }
        BackKeyAndSceneCheck();
    });
}

engine::Routine SharedResources::GateOpened() {
    co_await engine::RealMs{GATE_WAIT_MS};
    OnPageSelected(Config::PAGE_MAIN_MENU);
    BackKeyAndSceneCheck();
}

void SharedResources::BackKeyAndSceneCheck() {
    if (BackKey()) SceneCheck();
}

bool SharedResources::BackKey() {
    // One press is one action, also when a waiting frame's work resumes in the same frame.
    if (!engine::Input::backPressed() || _backHandledFrame == engine::Time::frameCount) return true;
    _backHandledFrame = engine::Time::frameCount;
    Audio::PlayTabButtonSound();
    for (BaseDialog* dialog : {static_cast<BaseDialog*>(yesOrNoDialog), static_cast<BaseDialog*>(waitingDialog),
                               static_cast<BaseDialog*>(messageDialog), static_cast<BaseDialog*>(yesOrNoDialog)})
        if (dialog->Close()) return true;
    if (ShellSteps::topBarTakesBack) {
        if (ShellSteps::topBarTakesBack()) return false;
    } else {
        static bool told = false;
        if (!told) engine::Log::Error("back key: no top bar step in this program; its store and level panels are skipped");
        told = true;
    }
    return !PageBackKeys::Take(CURRENT_PAGE);
}

} // namespace tessaly
