#pragma once

#include "engine/core/Component.h"

namespace engine {

// A widget the UI event system keeps up every frame (layouts, scroll views, animators, the
// visuals of sliders, scroll bars and buttons). The kind says which step of the upkeep it takes
// part in, so the frame finds them with one type test per component.
class WidgetUpkeep {
public:
    enum class Kind { Layout, Scroll, Animator, Slider, Scrollbar, Button };
    virtual ~WidgetUpkeep() = default;
    virtual Kind upkeepKind() const = 0;
};

// What the event system's passes see of a component (its upkeep, graphic and mask role),
// cast once and kept on the component.
const Component::Roles& RolesOf(const Component* component);

} // namespace engine
