#pragma once
#include "engine/ui/WidgetUpkeep.h"
#include "engine/core/Component.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Graphic;

// A clickable element. A click is a touch that begins and ends on this button as the topmost
// element under the finger (children without a button of their own count as the button) and is
// not turned into a scroll view's drag on the way. While pressed the target graphic is tinted
// `pressedColor`; while not interactable `disabledColor`, and it cannot be clicked.
class Button : public Cloneable<Button>, public WidgetUpkeep {
public:
    Kind upkeepKind() const override { return Kind::Button; }
    // Click handlers are not copied by Instantiate: a copy starts with none.
    Button() = default;
    Button(const Button& other);
    Button& operator=(const Button&) = delete;

    UiEvent<> onClick;
    bool interactable = true;
    Graphic* targetGraphic = nullptr;   // null: the first graphic on this node
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    bool isPressed() const { return _pressed; }
    // Runs the click handlers as a click does (only when interactable).
    void Click();

    void OnCloned(const std::unordered_map<const Node*, Node*>& copies) override;

private:
    friend class EventSystem;
    Graphic* Target() const;
    void UpdateTint();
    bool _pressed = false;
};

} // namespace engine
