#include "engine/ui/Button.h"
#include "engine/ui/WidgetUpkeep.h"

#include "engine/core/Node.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Remap.h"

namespace engine {

Button::Button(const Button& other)
    : Cloneable<Button>(other),
      interactable(other.interactable),
      targetGraphic(other.targetGraphic),
      normalColor(other.normalColor),
      pressedColor(other.pressedColor),
      disabledColor(other.disabledColor) {}

void Button::Click() {
    if (!interactable) return;
    onClick.Invoke();
}

Graphic* Button::Target() const {
    if (targetGraphic) return targetGraphic;
    if (!_node) return nullptr;
    for (auto& c : _node->components())
        if (const Graphic* g = RolesOf(c.get()).graphic) return const_cast<Graphic*>(g);
    return nullptr;
}

void Button::UpdateTint() {
    if (Graphic* g = Target()) g->tint = !interactable ? disabledColor : _pressed ? pressedColor : normalColor;
}

void Button::OnCloned(const std::unordered_map<const Node*, Node*>& copies) {
    targetGraphic = RemapComponent(targetGraphic, copies);
}

} // namespace engine
