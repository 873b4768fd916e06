#pragma once
#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class RectTransform;
}

namespace tessaly {

// The view of one row of a recycling list (AddComponent::List). Every row is a copy of a row
// template; the list gives each copy a data index and asks its owner to fill it. Derived views
// look up their parts by child name in FindParts, which the list calls on each new copy.
class ListItemBase : public engine::Cloneable<ListItemBase, engine::Behaviour> {
public:
    using OnSelectedHandler = std::function<void(ListItemBase& item)>;

    // Set by the list when it creates the row.
    OnSelectedHandler onSelected;

    // The data index the row shows.
    int Index() const { return _index; }
    void SetIndex(int index) { _index = index; }

    // The row's rectangle: its size and its anchored position.
    engine::Vec2 Size() const;
    void SetSize(engine::Vec2 size);
    engine::Vec2 Position() const;
    void SetPosition(engine::Vec2 position);
    engine::RectTransform& rectTransform() const;

    // Raises onSelected(*this) if set; with `clear` the handler is dropped after that call.
    void Selected(bool clear);

    // Looks the row's parts up under its node; runs on every new copy of the template (and again
    // harmlessly). The base has none.
    virtual void FindParts() {}

    void Awake() override { FindParts(); }

private:
    int _index = 0;
};

} // namespace tessaly
