#pragma once
#include "engine/ui/WidgetUpkeep.h"
#include "engine/core/Component.h"
#include "engine/ui/UiEvent.h"

namespace engine {

// A bar with a handle. `size` is the handle's share of the bar, `value` its position along the
// free rest; both are kept within 0..1. The handle's anchors are set from them at once.
class Scrollbar : public Cloneable<Scrollbar>, public WidgetUpkeep {
public:
    Kind upkeepKind() const override { return Kind::Scrollbar; }
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Node* handleRect = nullptr;
    Direction direction = Direction::BottomToTop;
    bool interactable = true;
    UiEvent<float> onValueChanged;

    float size() const { return _size; }
    void SetSize(float s);
    float value() const { return _value; }
    void SetValue(float v);
    void UpdateVisuals();

    void OnCloned(const std::unordered_map<const Node*, Node*>& copies) override;

private:
    float _size = 0.2f;
    float _value = 0;
};

} // namespace engine
