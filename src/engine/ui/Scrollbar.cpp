/*
 * Turns a size and a value, both held within 0..1, into the anchors of a handle node, and reports
 * value changes to listeners.
 */
#include "engine/ui/Scrollbar.h"

#include "engine/core/Node.h"
#include "engine/ui/Remap.h"

namespace engine {

void Scrollbar::SetSize(float s) {
    _size = Clamp01(s);
    UpdateVisuals();
}

// The handle is placed before listeners run, and setting the same clamped value again stays
// silent.
void Scrollbar::SetValue(float v) {
    float clamped = Clamp01(v);
    bool changed = clamped != _value;
    _value = clamped;
    UpdateVisuals();
    if (changed) onValueChanged.Invoke(_value);
}

void Scrollbar::UpdateVisuals() {
    if (!handleRect) return;
    // The handle covers `size` of the bar; `value` slides it over the rest.
    float start = _value * (1 - _size);
    // Size 0.2 and value 0.25 give 0.2..0.4; the reversed directions mirror that to 0.6..0.8.
    float lo = start, hi = start + _size;
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) {
        lo = 1 - (start + _size);
        hi = 1 - start;
    }
    RectTransform& r = handleRect->rect;
    if (direction == Direction::LeftToRight || direction == Direction::RightToLeft) {
        r.anchorMin = {lo, 0};
        r.anchorMax = {hi, 1};
    } else {
        r.anchorMin = {0, lo};
        r.anchorMax = {1, hi};
    }
    // Without margins or shift the handle fills exactly the span between its anchors.
    r.sizeDelta = {0, 0};
    r.anchoredPosition = {0, 0};
}

void Scrollbar::OnCloned(const std::unordered_map<const Node*, Node*>& copies) {
    handleRect = RemapNode(handleRect, copies);
}

} // namespace engine
