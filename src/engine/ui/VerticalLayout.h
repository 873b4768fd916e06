#pragma once
#include "engine/ui/WidgetUpkeep.h"
#include "engine/core/Component.h"

namespace engine {

// Stacks the active children top to bottom in sibling order, `spacing` apart, inside the
// padding. Children keep their height; with `childControlWidth` they take the inner width.
// With `fitContentHeight` the node's own height becomes the stack's height (a scroll view's
// content). Runs in the frame's layout step, and on demand.
class VerticalLayout : public Cloneable<VerticalLayout>, public WidgetUpkeep {
public:
    Kind upkeepKind() const override { return Kind::Layout; }
    float spacing = 0;
    float paddingLeft = 0;
    float paddingRight = 0;
    float paddingTop = 0;
    float paddingBottom = 0;
    bool childControlWidth = true;
    bool fitContentHeight = false;

    void Apply();
};

} // namespace engine
