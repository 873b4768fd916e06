#pragma once
#include <functional>
#include <vector>

namespace engine {

// Optional work that a part of the program adds at a fixed point of the frame (see host/Engine.h
// for the frame's order): the virtual audio device follows the clock, a trace records touches,
// the shell keeps its fader drawn last. The frame's own steps are called by the frame itself and
// need no hook. Main thread only.
class FrameHooks {
public:
    enum class Hook {
        ClockAdvanced,   // step 2, right after Time advanced
        PreUpdate,       // step 4, after the UI event system routed this frame's touches
        Layout,          // step 7, after the widgets' own upkeep, before drawing
    };

    static int Add(Hook hook, std::function<void()> fn);   // returns an id for Remove
    // Ids are never reused, so removing one that Clear already dropped is harmless.
    static void Remove(int id);
    static void Run(Hook hook);
    static void Clear();

private:
    struct Entry {
        int id;
        Hook hook;
        std::function<void()> fn;
    };
    static inline std::vector<Entry> _hooks;
    static inline int _nextId = 1;
};

} // namespace engine
