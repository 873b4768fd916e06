#pragma once
#include <functional>
#include <string>

#include "game/shell/BaseDialog.h"

namespace tessaly {

// The confirmation dialog: a question ("title"), Yes ("confirm"), No ("no") and a third button
// that dismisses ("backButton").
class YesOrNoDialog : public BaseDialog {
public:
    // With the localized "Yes" and "No" and stayOnTop false.
    void Show(std::function<void()> confirmAction, std::function<void()> cancelAction, const std::string& dialogTitle);
    // Each button's actions are replaced by: tab sound, its action when set, then hiding the dialog
    // unless stayOnTop. The back button only plays the sound and hides (no cancel action), and
    // has no action at all with stayOnTop.
    void Show(std::function<void()> confirmAction, std::function<void()> cancelAction, const std::string& dialogTitle,
              const std::string& yes, const std::string& no, bool stayOnTop);
    void Dismiss();

    const char* name() const override { return "YesOrNoDialog"; }
    std::string text() const override;
};

} // namespace tessaly
