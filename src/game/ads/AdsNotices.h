#pragma once
#include <functional>
#include <string>

namespace tessaly {

// What the video gate and the provider driver show the player: the busy dialog, the message
// dialog with one "Ok" button, and a toast. Main thread only. Each call also goes to the observer,
// if one is set, as one short line ("busy", "dismiss", "message:<text>", "toast:<text>").
namespace AdsNotices {

void ShowBusy();
void DismissBusyIfShowing();
bool BusyShowing();
// The message dialog with `text` and one button labelled with the localized "Ok", which dismisses
// it and then runs `onOk`. A dialog that is not cancelable hides its close button and ignores the
// back key.
void ShowMessage(const std::string& text, bool cancelable = true, std::function<void()> onOk = {});
void ShowToast(const std::string& text, double seconds = 3);

// The longest message text shown; a longer server text is cut at a character boundary with "…".
inline constexpr std::size_t MESSAGE_LIMIT = 600;
std::string Shortened(const std::string& text);

void SetObserver(std::function<void(const std::string&)> observer);

} // namespace AdsNotices
} // namespace tessaly
