#include "engine/core/Node.h"

#include <algorithm>

#include "engine/core/Behaviour.h"
#include "engine/core/World.h"

namespace engine {

Node::~Node() = default;

Node* Node::Create(std::string name, Node* parent) {
    std::unique_ptr<Node> node(new Node(std::move(name)));
    Node* raw = node.get();
    raw->_scene = World::currentScene();
    if (parent) {
        raw->_parent = parent;
        raw->_scene = parent->_scene;
        parent->_children.push_back(std::move(node));
    } else {
        World::AddRoot(std::move(node));
    }
    return raw;
}

namespace {
Node* CopyTree(const Node* original, Node* parent, std::unordered_map<const Node*, Node*>& copies) {
    Node* copy = Node::Create(original->name, parent);
    copy->tag = original->tag;
    copy->rect.anchorMin = original->rect.anchorMin;
    copy->rect.anchorMax = original->rect.anchorMax;
    copy->rect.pivot = original->rect.pivot;
    copy->rect.anchoredPosition = original->rect.anchoredPosition;
    copy->rect.sizeDelta = original->rect.sizeDelta;
    copy->rect.localScale = original->rect.localScale;
    copy->rect.localRotation = original->rect.localRotation;
    copy->SetActive(original->activeSelf());
    copies[original] = copy;
    for (auto& component : original->components()) copy->AttachComponent(component->Clone());
    for (auto& child : original->children()) CopyTree(child.get(), copy, copies);
    return copy;
}

void NotifyCloned(Node* copy, const std::unordered_map<const Node*, Node*>& copies) {
    for (auto& component : copy->components()) component->OnCloned(copies);
    for (auto& child : copy->children()) NotifyCloned(child.get(), copies);
}
} // namespace

Node* Node::Instantiate(const Node* original, Node* parent) {
    if (!original) return nullptr;
    std::unordered_map<const Node*, Node*> copies;
    Node* copy = CopyTree(original, parent, copies);
    NotifyCloned(copy, copies);
    World::AwakePending();
    return copy;
}

void Node::Destroy(Node* node) {
    if (!node || node->_destroyPending) return;
    node->_destroyPending = true;
    World::_destroyQueued = true;
}

void Node::DontDestroyOnLoad(Node* node) {
    if (!node) return;
    while (node->_parent) node = node->_parent;
    node->_keepAcrossLoads = true;
}

namespace {
Node* FindIn(Node* node, std::string_view name) {
    if (node->isDestroyed()) return nullptr;
    if (node->name == name) return node;
    for (auto& child : node->children())
        if (Node* found = FindIn(child.get(), name)) return found;
    return nullptr;
}
} // namespace

Node* Node::Find(std::string_view name) {
    for (auto& root : World::roots())
        if (Node* found = FindIn(root.get(), name)) return found;
    return nullptr;
}

Node* Node::FindChild(std::string_view childName) const {
    for (auto& child : _children)
        if (child->name == childName) return child.get();
    for (auto& child : _children)
        if (Node* found = child->FindChild(childName)) return found;
    return nullptr;
}

bool Node::activeInHierarchy() const {
    for (const Node* n = this; n; n = n->_parent)
        if (!n->_active) return false;
    return true;
}

void Node::SetActive(bool active) {
    _active = active;
}

void Node::SetParent(Node* parent, bool keepWorldPosition) {
    if (parent == _parent) return;
    for (Node* p = parent; p; p = p->_parent)
        if (p == this) return;   // a node cannot move under itself
    Vec2 world = rect.WorldPosition();
    Vec2 worldScale = rect.WorldScale();

    std::unique_ptr<Node> self;
    if (_parent) {
        auto& siblings = _parent->_children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; });
        self = std::move(*it);
        siblings.erase(it);
    } else {
        self = World::TakeRoot(this);
    }
    _parent = parent;
    if (parent) {
        _scene = parent->_scene;
        parent->_children.push_back(std::move(self));
    } else {
        World::AddRoot(std::move(self));
    }
    if (keepWorldPosition) {
        Vec2 parentScale = parent ? parent->rect.WorldScale() : Vec2{1, 1};
        if (parentScale.x != 0 && parentScale.y != 0) rect.localScale = worldScale / parentScale;
        rect.SetWorldPosition(world);
    }
}

Node* Node::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return _children[static_cast<size_t>(index)].get();
}

int Node::GetSiblingIndex() const {
    if (!_parent) {
        auto& roots = World::roots();
        for (size_t i = 0; i < roots.size(); ++i)
            if (roots[i].get() == this) return static_cast<int>(i);
        return 0;
    }
    auto& siblings = _parent->_children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return 0;
}

void Node::SetSiblingIndex(int index) {
    auto& siblings = _parent ? _parent->_children : World::_roots;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; });
    if (it == siblings.end()) return;
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, std::move(self));
}

void Node::SetAsLastSibling() {
    auto& siblings = _parent ? _parent->_children : World::_roots;
    SetSiblingIndex(static_cast<int>(siblings.size()));
}

void Node::AttachComponent(std::unique_ptr<Component> component) {
    component->_node = this;
    component->roles = {};
    if (auto* behaviour = dynamic_cast<Behaviour*>(component.get())) World::Track(behaviour);
    _components.push_back(std::move(component));
}

} // namespace engine
