#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

// A list of handlers invoked in the order they were added. A handler added while the event runs
// does not run in that invocation, and removing handlers while it runs does not stop the ones
// already due: each invocation runs the list as it was when it began.
template <class... Args>
class UiEvent {
public:
    using Handler = std::function<void(Args...)>;

    void AddListener(Handler handler) {
        if (handler) _handlers.push_back(std::move(handler));
    }
    void RemoveAllListeners() { _handlers.clear(); }
    int listenerCount() const { return static_cast<int>(_handlers.size()); }
    void Invoke(Args... args) const {
        auto due = _handlers;
        for (auto& h : due) h(args...);
    }

private:
    std::vector<Handler> _handlers;
};

// A pointer as the widgets see it: positions in canvas units (y up), the game's screen space.
struct PointerEventData {
    int fingerId = 0;
    Vec2 position;        // where the pointer is now
    Vec2 pressPosition;   // where it went down
    Vec2 delta;           // movement since the previous frame
};

} // namespace engine
