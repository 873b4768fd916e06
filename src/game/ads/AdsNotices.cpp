#include "game/ads/AdsNotices.h"

#include "engine/platform/Log.h"
#include "engine/routine/Routine.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/SharedResources.h"
#include "game/shell/Toast.h"
#include "game/shell/WaitingDialog.h"
#include "game/state/LocalizationManager.h"

namespace tessaly::AdsNotices {

namespace {
std::function<void(const std::string&)> gObserver;
// Whether the busy dialog is up, for programs without a shell (tools, tests of the gate alone).
bool gBusyWithoutShell = false;

void Tell(const std::string& line) {
    if (gObserver) gObserver(line);
}

WaitingDialog* Busy() {
    WaitingDialog* d = SharedResources::waitingDialog;
    return d && d->dialogObject ? d : nullptr;
}

MessageDialog* Message() {
    MessageDialog* d = SharedResources::messageDialog;
    return d && d->dialogObject ? d : nullptr;
}
} // namespace

void SetObserver(std::function<void(const std::string&)> observer) { gObserver = std::move(observer); }

std::string Shortened(const std::string& text) {
    if (text.size() <= MESSAGE_LIMIT) return text;
    std::size_t cut = MESSAGE_LIMIT;
    // Back up to the first byte of a character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "\xE2\x80\xA6";
}

void ShowBusy() {
    if (WaitingDialog* busy = Busy()) busy->Show();
    else gBusyWithoutShell = true;
    Tell("busy");
}

void DismissBusyIfShowing() {
    if (!BusyShowing()) return;
    if (WaitingDialog* busy = Busy()) busy->Dismiss();
    gBusyWithoutShell = false;
    Tell("dismiss");
}

bool BusyShowing() {
    if (WaitingDialog* busy = Busy()) return busy->IsShowing();
    return gBusyWithoutShell;
}

void ShowMessage(const std::string& text, bool cancelable, std::function<void()> onOk) {
    const std::string shown = Shortened(text);
    Tell("message:" + shown);
    MessageDialog* dialog = Message();
    if (!dialog) {
        engine::Log::Warning("Video: no message dialog to show: " + shown);
        return;
    }
    // The dialog keeps its cancelable state between messages: set it every time. A cancelable
    // message's close button also plays the tab sound (Show adds that action).
    dialog->SetCancelable(cancelable);
    if (cancelable) dialog->Show();
    dialog->SetOnClickListener(
        [onOk = std::move(onOk)] {
            if (MessageDialog* d = Message()) d->Dismiss();
            if (onOk) onOk();
        },
        LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::Ok));
    dialog->SetChangeLog(shown);
}

void ShowToast(const std::string& text, double seconds) {
    Tell("toast:" + text);
    if (!Toast::dialogGo) {
        engine::Log::Warning("Video: no toast to show: " + text);
        return;
    }
    engine::StartRoutine(Toast::Show(text, static_cast<int>(seconds)));
}

} // namespace tessaly::AdsNotices
