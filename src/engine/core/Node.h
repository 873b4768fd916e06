#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/RectTransform.h"

namespace engine {

// A display object of the scene tree. A node owns its children and its components. Roots are owned
// by the World and belong to the scene that was active when they were made, unless kept across loads.
class Node {
public:
    // Makes a node under `parent`, or a root of the current scene when parent is null.
    static Node* Create(std::string name, Node* parent = nullptr);
    // Deep copy of `original` (children and components) under `parent` (a root when null),
    // placed as the parent's last child. Awake runs on the copy's behaviours before this returns.
    static Node* Instantiate(const Node* original, Node* parent = nullptr);
    // Marks the node for destruction at the end of the frame.
    static void Destroy(Node* node);
    // Keeps a root (or the root of this node) across scene loads.
    static void DontDestroyOnLoad(Node* node);
    // First active-or-not node with this name in any loaded scene, depth first in root order.
    static Node* Find(std::string_view name);

    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    std::string name;
    std::string tag;
    RectTransform rect;

    bool activeSelf() const { return _active; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    Node* parent() const { return _parent; }
    // Re-parents the node as the new parent's last child; a null parent makes it a root.
    // With keepWorldPosition the pivot stays where it is on the canvas.
    void SetParent(Node* parent, bool keepWorldPosition = true);
    int childCount() const { return static_cast<int>(_children.size()); }
    Node* GetChild(int index) const;   // null when out of range
    Node* FindChild(std::string_view name) const;   // direct children, then deeper, depth first
    const std::vector<std::unique_ptr<Node>>& children() const { return _children; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool isDestroyed() const { return _destroyPending; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }
    void AttachComponent(std::unique_ptr<Component> component);

private:
    friend class World;
    explicit Node(std::string name) : name(std::move(name)) { rect._node = this; }

    bool _active = true;
    bool _destroyPending = false;
    bool _keepAcrossLoads = false;
    int _scene = 0;
    Node* _parent = nullptr;
    std::vector<std::unique_ptr<Node>> _children;
    std::vector<std::unique_ptr<Component>> _components;
};

} // namespace engine
