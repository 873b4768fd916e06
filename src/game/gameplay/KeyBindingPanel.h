#pragma once
#include <array>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "game/gameplay/GameRules.h"
#include "game/gameplay/KeyBindings.h"

namespace engine {
class Button;
class Label;
class Node;
}

namespace tessaly {

// The keyboard's lanes as a panel of their own, for the settings screen: a title, a hint, one row
// per lane ("Lane 1: D"), a line for messages and a button back to D F J K. Tapping a row makes it
// wait for a key: the next key pressed becomes that lane's (stored at once), unless another lane
// has it, which the message line says and nothing changes; tapping the row again, or the back key,
// stops waiting. Keys stored damaged are shown as D F J K with a message that says so. Texts come
// from the language tables when the panel starts.
//
//   auto* keys = KeyBindingPanel::Create(settingsContent);   // PANEL_SIZE, centred in the parent
//   keys->node()->rect.anchoredPosition = {0, -400};
class KeyBindingPanel : public engine::Cloneable<KeyBindingPanel, engine::Behaviour> {
public:
    static constexpr engine::Vec2 PANEL_SIZE{900, 900};

    // Builds the panel node ("KeyBindingPanel") under `parent` and returns its controller.
    static KeyBindingPanel* Create(engine::Node* parent);
    // "preview:KeyBindings": the panel alone, waiting on lane 1 after J was refused for it.
    static void RegisterPreview();

    // Configured by Create.
    engine::Label* title = nullptr;
    engine::Label* hint = nullptr;
    std::array<engine::Button*, GameRules::LANES> rows{};
    engine::Label* message = nullptr;
    engine::Button* reset = nullptr;

    void Start() override;
    void Update() override;

    // What a tap on row `lane` does: waits for a key for it, or stops waiting when it already was.
    void Choose(int lane);
    // A key pressed while a row waits: bound, or refused with a message.
    void TakeKey(const std::string& key);
    // The back key: stops a row's wait. True when the panel took this frame's press, whichever of
    // the panel and the page holding it reads the key first.
    bool TakeBack();

    int waitingLane() const { return _waiting; }
    const std::string& messageText() const;
    std::string rowText(int lane) const;

private:
    // Shows the stored keys; `damaged` as KeyBindings::Load sets it.
    void ShowRows(bool* damaged = nullptr);
    void Say(const std::string& text);

    int _waiting = -1;
    long long _backTakenFrame = -1;
};

} // namespace tessaly
