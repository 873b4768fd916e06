/*
 * Keeps a value within 0..1 and shows it by moving the anchors of an optional fill and an optional
 * handle.
 */
#include "engine/ui/Slider.h"

#include "engine/core/Node.h"
#include "engine/ui/Remap.h"

namespace engine {

// Listeners run last, so they see the new value and placement.
void Slider::SetValue(float v) {
    float clamped = Clamp01(v);
    bool changed = clamped != _value;
    _value = clamped;
    UpdateVisuals();
    if (changed) onValueChanged.Invoke(_value);
}

void Slider::SetValueWithoutNotify(float v) {
    _value = Clamp01(v);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    if (fillRect) {
        fillRect->rect.anchorMin = {0, 0};
        fillRect->rect.anchorMax = {_value, 1};
    }
    if (handleRect) {
        // Equal left and right anchors pin the handle to a point, leaving its width to its own
        // size.
        handleRect->rect.anchorMin = {_value, 0};
        handleRect->rect.anchorMax = {_value, 1};
    }
}

void Slider::OnCloned(const std::unordered_map<const Node*, Node*>& copies) {
    fillRect = RemapNode(fillRect, copies);
    handleRect = RemapNode(handleRect, copies);
}

} // namespace engine
