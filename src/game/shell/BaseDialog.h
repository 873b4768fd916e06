#pragma once
#include <functional>
#include <string>

namespace engine {
class Button;
class Label;
class Node;
}

namespace tessaly {

// A modal dialog living under the shell: its root object is one of the shell's children, so it
// survives page changes. Showing the dialog is activating its root; hiding deactivates it at once
// (a fading copy that takes no touches plays the close), so IsShowing is false from the moment it
// is closed. A dialog's object that was destroyed counts as absent.
class BaseDialog {
public:
    virtual ~BaseDialog() = default;

    engine::Node* dialogObject = nullptr;
    // Whether the back key may hide the dialog.
    bool isCancelable = true;

    bool IsShowing() const;
    // Activates the dialog (with its opening animation when it was hidden).
    void Open();
    // False when the dialog is not showing. When it is: hides it if cancelable; true either way.
    bool Close();

    // The root's name, for the trace and the log: "MessageDialog", "YesOrNoDialog", "WaitingDialog".
    virtual const char* name() const = 0;
    // The text the player reads on it now ("" when it has none).
    virtual std::string text() const { return ""; }

    // Forgets the object when it lives under `shell` (the shell is going away).
    void Unbind(const engine::Node* shell);

    // How long the opening and closing animations take.
    static constexpr float OPEN_SECONDS = 0.16f;
    static constexpr float CLOSE_SECONDS = 0.12f;

protected:
    // Hides the dialog (no sound).
    void Hide();
    // The part `childName` under child 1 of the root; null (and a log line) when it is missing.
    engine::Node* Part(const std::string& childName) const;
    engine::Button* ButtonPart(const std::string& childName) const;
    // The caption label of a button part: its child 0.
    engine::Label* CaptionOf(const std::string& childName) const;
    engine::Label* LabelPart(const std::string& childName) const;
};

namespace dialogs {
// At most `maxCodePoints` characters of `text` (cut on a character boundary, "…" added), so a
// very long text stays a readable size inside its box.
std::string Clipped(const std::string& text, std::size_t maxCodePoints);
// Plays the opening animation on a root that was just shown.
void PlayOpen(engine::Node* root);
// Leaves a copy of `root` that fades out and takes no touches, then is destroyed.
void PlayClose(engine::Node* root);
} // namespace dialogs

} // namespace tessaly
