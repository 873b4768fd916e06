/*
 * Forwards the menus' requests to the shell's dialogs, the toast and the ads classes. The shared
 * dialogs and the ads driver are reached through pointers that may be null, so each is checked
 * before use.
 */
#include "game/menus/MenuSeams.h"

#include "engine/core/Behaviour.h"
#include "engine/platform/Log.h"
#include "game/ads/ADs.h"
#include "game/ads/AdsProviders.h"
#include "game/shell/SharedResources.h"
#include "game/shell/Toast.h"
#include "game/shell/WaitingDialog.h"
#include "game/shell/YesOrNoDialog.h"

namespace tessaly::menus {

void AskYesNo(const std::string& question, std::function<void()> yes) {
    // Without a dialog the question counts as unanswered: it is logged and `yes` never runs.
    if (!SharedResources::yesOrNoDialog) {
        engine::Log::Error("menus: no confirmation dialog to ask: " + question);
        return;
    }
    SharedResources::yesOrNoDialog->Show(std::move(yes), nullptr, question);
}

void ShowToast(engine::Behaviour& owner, const std::string& message, int seconds) {
    owner.StartRoutine(Toast::Show(message, seconds));
}

void DismissBusyDialog() {
    // Doing nothing when no dialog is showing lets callers use this without checking first.
    if (SharedResources::waitingDialog && SharedResources::waitingDialog->IsShowing())
        SharedResources::waitingDialog->Dismiss();
}

void PrepareVideoAd(std::function<void()> reward, std::function<void()> cancel, std::function<void()> error) {
    ADs::PrepareVideoAd(std::move(reward), std::move(cancel), std::move(error));
}

void InitAdProviders() {
    if (AdsProviders* driver = AdsProviders::Driver()) {
        driver->Init(ADs::TAPSELL);
        driver->Init(ADs::ADMOB);
    }
}

} // namespace tessaly::menus
