#pragma once
#include "engine/ui/WidgetUpkeep.h"
#include "engine/core/Component.h"
#include "engine/ui/UiEvent.h"

namespace engine {

// A bar showing a value between 0 and 1: the fill node is stretched over that share of the
// slider's width (its anchors run from 0 to the value), the handle, if any, sits at its end.
class Slider : public Cloneable<Slider>, public WidgetUpkeep {
public:
    Kind upkeepKind() const override { return Kind::Slider; }
    Node* fillRect = nullptr;
    Node* handleRect = nullptr;
    bool interactable = true;
    UiEvent<float> onValueChanged;

    float value() const { return _value; }
    // Clamps to 0..1; notifies onValueChanged when the value changes.
    void SetValue(float v);
    // Sets the value without notifying.
    void SetValueWithoutNotify(float v);
    // Places the fill and the handle for the current value.
    void UpdateVisuals();

    void OnCloned(const std::unordered_map<const Node*, Node*>& copies) override;

private:
    float _value = 0;
};

} // namespace engine
