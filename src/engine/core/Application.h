#pragma once

namespace engine {

// The program's request to end: the window's close button, a page ("Yes" on the quit question)
// or a replay that reached its last frame asks for it, and the host's loop stops after the frame.
// Main thread only.
class Application {
public:
    static void Quit() { _quitRequested = true; }
    static bool quitRequested() { return _quitRequested; }
    // Forgets a request (Engine::Reset: tests, shutdown).
    static void Reset() { _quitRequested = false; }

private:
    static inline bool _quitRequested = false;
};

} // namespace engine
