#include "engine/core/World.h"

#include <algorithm>
#include <exception>

#include "engine/core/Behaviour.h"
#include "engine/core/Node.h"
#include "engine/platform/Log.h"
#include "engine/routine/Routine.h"

namespace engine {
namespace {
template <class F>
void Guarded(const char* what, Behaviour* behaviour, F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        std::string name = behaviour->node() ? behaviour->node()->name : "?";
        Log::Error(std::string(what) + " of a behaviour on '" + name + "' failed: " + e.what());
    }
}
} // namespace

void World::AddRoot(std::unique_ptr<Node> node) {
    node->_parent = nullptr;
    _roots.push_back(std::move(node));
}

std::unique_ptr<Node> World::TakeRoot(Node* node) {
    auto it = std::find_if(_roots.begin(), _roots.end(), [node](auto& r) { return r.get() == node; });
    if (it == _roots.end()) return nullptr;
    std::unique_ptr<Node> taken = std::move(*it);
    _roots.erase(it);
    return taken;
}

void World::Track(Behaviour* behaviour) {
    behaviour->_order = _nextOrder++;
    _behaviours.push_back(behaviour);
    _unawoken.push_back(behaviour);
}

void World::AwakePending() {
    if (_building > 0) return;
    // Awake may create more behaviours; keep going until a pass wakes nothing new.
    bool progress = true;
    while (progress && !_unawoken.empty()) {
        progress = false;
        std::vector<Behaviour*> pending;
        pending.swap(_unawoken);
        std::vector<Behaviour*> still;
        for (Behaviour* b : pending) {
            if (b->_destroyed) continue;
            Node* node = b->node();
            if (!node || node->isDestroyed() || !node->activeInHierarchy()) {
                still.push_back(b);
                continue;
            }
            b->_awoken = true;
            progress = true;
            Guarded("Awake", b, [b] { b->Awake(); });
        }
        still.insert(still.end(), _unawoken.begin(), _unawoken.end());
        _unawoken.swap(still);
    }
}

void World::StartAndUpdate() {
    AwakePending();
    auto runnable = [](Behaviour* b) {
        return b && !b->_destroyed && b->_awoken && b->enabled && b->node() && b->node()->activeInHierarchy();
    };
    // Behaviours created during this pass start next frame.
    const size_t count = _behaviours.size();
    for (size_t i = 0; i < count; ++i) {
        Behaviour* b = _behaviours[i];
        if (!runnable(b) || b->_started) continue;
        b->_started = true;
        Guarded("Start", b, [b] { b->Start(); });
    }
    for (size_t i = 0; i < count && i < _behaviours.size(); ++i) {
        Behaviour* b = _behaviours[i];
        if (!runnable(b) || !b->_started) continue;
        Guarded("Update", b, [b] { b->Update(); });
    }
}

void World::DestroyNow(Node* node) {
    for (auto& child : node->_children) DestroyNow(child.get());
    for (auto& component : node->_components) {
        auto* b = dynamic_cast<Behaviour*>(component.get());
        if (!b || b->_destroyed) continue;
        b->_destroyed = true;
        if (b->_awoken) Guarded("OnDestroy", b, [b] { b->OnDestroy(); });
        std::replace(_behaviours.begin(), _behaviours.end(), b, static_cast<Behaviour*>(nullptr));
        std::erase(_unawoken, b);
    }
    Routines::EndOwnedBy(node);
}

namespace {
// Collects the top-most nodes marked for destruction.
void CollectMarked(Node* node, std::vector<Node*>& out) {
    if (node->isDestroyed()) {
        out.push_back(node);
        return;
    }
    for (auto& child : node->children()) CollectMarked(child.get(), out);
}
} // namespace

void World::FlushDestroyed() {
    while (_destroyQueued) {
        _destroyQueued = false;
        std::vector<Node*> marked;
        for (auto& root : _roots) CollectMarked(root.get(), marked);
        for (Node* node : marked) DestroyNow(node);
        for (Node* node : marked) {
            auto& siblings = node->_parent ? node->_parent->_children : _roots;
            std::erase_if(siblings, [node](auto& c) { return c.get() == node; });
        }
    }
    std::erase(_behaviours, nullptr);
}

void World::UnloadScene() {
    std::vector<Node*> leaving;
    for (auto& root : _roots)
        if (!root->_keepAcrossLoads) leaving.push_back(root.get());
    for (Node* node : leaving) DestroyNow(node);
    std::erase_if(_roots, [](auto& r) { return !r->_keepAcrossLoads; });
    std::erase(_behaviours, nullptr);
    ++_scene;
}

void World::Clear() {
    for (auto& root : _roots) DestroyNow(root.get());
    _roots.clear();
    _behaviours.clear();
    _unawoken.clear();
    _destroyQueued = false;
    _building = 0;
    ++_scene;
}

} // namespace engine
