#include "engine/core/FrameHooks.h"

#include <utility>

namespace engine {

int FrameHooks::Add(Hook hook, std::function<void()> fn) {
    int id = _nextId++;
    _hooks.push_back({id, hook, std::move(fn)});
    return id;
}

void FrameHooks::Remove(int id) {
    for (auto& e : _hooks)
        if (e.id == id) e.fn = nullptr;   // removed lazily: a hook may remove itself while running
}

void FrameHooks::Run(Hook hook) {
    const size_t count = _hooks.size();
    for (size_t i = 0; i < count && i < _hooks.size(); ++i) {
        if (_hooks[i].hook != hook || !_hooks[i].fn) continue;
        auto fn = _hooks[i].fn;   // the vector may grow while it runs
        fn();
    }
    std::erase_if(_hooks, [](const Entry& e) { return !e.fn; });
}

void FrameHooks::Clear() { _hooks.clear(); }

} // namespace engine
