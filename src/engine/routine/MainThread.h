#pragma once
#include <functional>

namespace engine {

// Work posted from any thread, run on the main thread at frame step 3, in posting order.
class MainThread {
public:
    static void Post(std::function<void()> fn);   // any thread
    static void RunPending();                     // main thread
};

} // namespace engine
