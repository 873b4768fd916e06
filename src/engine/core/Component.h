#pragma once
#include <memory>
#include <unordered_map>

namespace engine {

class Node;

// Something attached to a node: a widget, an audio source, a behaviour. Instantiate copies a node's
// components with Clone(); a component that points at other nodes of the copied tree fixes those
// pointers in OnCloned, which sees the map from original to copy.
class Graphic;
class RectMask;
class WidgetUpkeep;

class Component {
public:
    virtual ~Component() = default;
    virtual std::unique_ptr<Component> Clone() const = 0;
    // After Instantiate: `copies` maps each node of the original tree to its copy.
    virtual void OnCloned(const std::unordered_map<const Node*, Node*>& copies) { (void)copies; }

    Node* node() const { return _node; }
    bool enabled = true;

    // What the event system's passes over the tree see of this component, looked up on first
    // use instead of cast on every frame; attaching the component (a copy too) forgets it.
    struct Roles {
        bool known = false;
        WidgetUpkeep* upkeep = nullptr;
        const Graphic* graphic = nullptr;
        const RectMask* mask = nullptr;
    };
    mutable Roles roles;

protected:
    friend class Node;
    friend class World;
    Node* _node = nullptr;
};

// Implements Clone() with the component's copy constructor.
template <class Derived, class Base = Component>
class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> Clone() const override {
        auto copy = std::make_unique<Derived>(static_cast<const Derived&>(*this));
        copy->_node = nullptr;
        return copy;
    }
};

} // namespace engine
