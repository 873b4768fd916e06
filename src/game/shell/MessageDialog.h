#pragma once
#include <functional>
#include <string>

#include "game/shell/BaseDialog.h"

namespace tessaly {

// The message dialog: a text ("title"), a main button ("ok") and a close button ("Button Close").
// SetChangeLog already shows the dialog; the cancelable state stays as last set for later messages.
class MessageDialog : public BaseDialog {
public:
    // Shows the dialog and adds to the close button an action that plays the tab sound and hides
    // the dialog (the button's earlier actions stay).
    void Show();
    // Shows the dialog with `changeLog` as its text.
    void SetChangeLog(const std::string& changeLog);
    // The main button's caption becomes `txtButton`; its actions are replaced by: tab sound, then
    // `action`. The button does not hide the dialog itself.
    void SetOnClickListener(std::function<void()> action, const std::string& txtButton);
    // False hides the close button; true shows it with one action that hides the dialog.
    void SetCancelable(bool cancelable);
    // Shows the close button with one action that hides the dialog.
    void CloseButton();
    void Dismiss();

    const char* name() const override { return "MessageDialog"; }
    std::string text() const override;

    // Longest text shown, in bytes (about 300 Persian letters); a longer one is cut on a whole
    // character and ends in "…" at the end of its scroll.
    static constexpr std::size_t MAX_TEXT = 600;
};

} // namespace tessaly
