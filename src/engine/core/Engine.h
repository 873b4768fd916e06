#pragma once
#include <functional>
#include <vector>

namespace engine {

// The frame loop, in this order:
//  1. poll input into this frame's touches and back key            (Input::BeginFrame)
//  2. advance Time; ClockAdvanced hooks (the audio device)
//  3. run what workers posted to the main-thread queue (worker continuations)
//  4. PreUpdate hooks (the UI event system), Awake/Start new behaviours, Update every active one
//  5. resume routines whose wait is over, in start order
//  6. scene activation, end-of-frame destroys
//  7. Layout and Render hooks, then end-of-frame routines
//  8. pacing to the target frame rate (the host's job)
class Engine {
public:
    enum class Hook { ClockAdvanced, PreUpdate, Layout, Render };

    // Runs steps 1 to 7 of one frame; `realDelta` is the real (or virtual) seconds since the last.
    static void Frame(double realDelta);

    static int AddHook(Hook hook, std::function<void()> fn);   // returns an id for RemoveHook
    static void RemoveHook(int id);

    static void Quit() { _quitRequested = true; }
    static bool quitRequested() { return _quitRequested; }

    // Tears down every scene, routine and hook (tests, shutdown).
    static void Reset();

private:
    struct Entry {
        int id;
        Hook hook;
        std::function<void()> fn;
    };
    static void RunHooks(Hook hook);
    static inline std::vector<Entry> _hooks;
    static inline int _nextHookId = 1;
    static inline bool _quitRequested = false;
};

} // namespace engine
