#pragma once
#include <functional>

#include "game/shell/BaseDialog.h"

namespace tessaly {

// The busy dialog: a spinner and "PleaseWait" over the dimmed screen.
class WaitingDialog : public BaseDialog {
public:
    // Shows the dialog; neither argument changes anything.
    void Show(std::function<void()> action = nullptr, bool cancelable = true);
    void Dismiss();

    const char* name() const override { return "WaitingDialog"; }
};

} // namespace tessaly
