#pragma once
#include <unordered_map>

#include "engine/core/Node.h"

namespace engine {

// After Instantiate: the copy of a node (or of a component on a node) that was part of the copied
// tree; references to things outside the copied tree are kept.
inline Node* RemapNode(Node* original, const std::unordered_map<const Node*, Node*>& copies) {
    if (!original) return nullptr;
    auto it = copies.find(original);
    return it == copies.end() ? original : it->second;
}

template <class T>
T* RemapComponent(T* original, const std::unordered_map<const Node*, Node*>& copies) {
    if (!original || !original->node()) return original;
    auto it = copies.find(original->node());
    if (it == copies.end()) return original;
    const auto& from = original->node()->components();
    const auto& to = it->second->components();
    for (size_t i = 0; i < from.size() && i < to.size(); ++i)
        if (from[i].get() == original) return dynamic_cast<T*>(to[i].get());
    return nullptr;
}

} // namespace engine
