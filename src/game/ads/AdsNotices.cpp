#include "game/ads/AdsNotices.h"

#include "engine/platform/Log.h"

namespace tessaly::AdsNotices {

namespace {
std::function<void(const std::string&)> gObserver;
bool gBusy = false;

void Tell(const std::string& line) {
    if (gObserver) gObserver(line);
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
    gBusy = true;
    Tell("busy");
}

void DismissBusyIfShowing() {
    if (!gBusy) return;
    gBusy = false;
    Tell("dismiss");
}

bool BusyShowing() { return gBusy; }

void ShowMessage(const std::string& text, bool cancelable, std::function<void()> onOk) {
    (void)cancelable;
    const std::string shown = Shortened(text);
    engine::Log::Info("Video: " + shown);
    Tell("message:" + shown);
    (void)onOk;
}

void ShowToast(const std::string& text, double seconds) {
    (void)seconds;
    engine::Log::Info("Video: " + text);
    Tell("toast:" + text);
}

} // namespace tessaly::AdsNotices
