#include "game/menus/MenuSeams.h"

#include "engine/platform/Log.h"

namespace tessaly::menus {

void AskYesNo(const std::string& question, std::function<void()> yes) {
    (void)yes;
    engine::Log::Error("menus: no confirmation dialog for: " + question);
}

void ShowToast(engine::Behaviour& owner, const std::string& message, int seconds) {
    (void)owner;
    (void)seconds;
    engine::Log::Error("menus: no toast for: " + message);
}

void DismissBusyDialog() {}

void PrepareVideoAd(std::function<void()> reward, std::function<void()> cancel, std::function<void()> error) {
    (void)reward;
    (void)cancel;
    (void)error;
    engine::Log::Error("menus: no video gate");
}

void InitAdProviders() {}

} // namespace tessaly::menus
