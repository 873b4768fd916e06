#pragma once
#include <functional>
#include <string>

namespace engine {
class Behaviour;
}

namespace tessaly::menus {

// The menus' calls into the shell's dialogs and toast and the ads' video gate, in one place.

// The confirmation dialog with `question`; Yes runs `yes`, No only closes it.
void AskYesNo(const std::string& question, std::function<void()> yes);
// The toast with `message` for `seconds`, its timer running on `owner`.
void ShowToast(engine::Behaviour& owner, const std::string& message, int seconds);
// Hides the busy dialog if it is showing.
void DismissBusyDialog();
// A rewarded video through the video gate; `reward` runs only after a fully watched video.
void PrepareVideoAd(std::function<void()> reward, std::function<void()> cancel, std::function<void()> error);
// The two ad providers, "Tapsell" then "AdMob".
void InitAdProviders();

} // namespace tessaly::menus
