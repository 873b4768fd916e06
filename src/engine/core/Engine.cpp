#include "engine/core/Engine.h"

#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/routine/MainThread.h"
#include "engine/routine/Routine.h"

namespace engine {

void Engine::Frame(double realDelta) {
    Input::BeginFrame();                 // 1
    Time::Advance(realDelta);            // 2
    RunHooks(Hook::ClockAdvanced);
    MainThread::RunPending();            // 3
    RunHooks(Hook::PreUpdate);           // 4
    World::StartAndUpdate();
    Routines::ResumeDue();               // 5
    SceneManager::ProcessLoads();        // 6
    World::FlushDestroyed();
    RunHooks(Hook::Layout);              // 7
    RunHooks(Hook::Render);
    Routines::ResumeEndOfFrame();
}

int Engine::AddHook(Hook hook, std::function<void()> fn) {
    int id = _nextHookId++;
    _hooks.push_back({id, hook, std::move(fn)});
    return id;
}

void Engine::RemoveHook(int id) {
    for (auto& e : _hooks)
        if (e.id == id) e.fn = nullptr;   // removed lazily: a hook may remove itself while running
}

void Engine::RunHooks(Hook hook) {
    const size_t count = _hooks.size();
    for (size_t i = 0; i < count && i < _hooks.size(); ++i) {
        if (_hooks[i].hook != hook || !_hooks[i].fn) continue;
        auto fn = _hooks[i].fn;   // the vector may grow while it runs
        fn();
    }
    std::erase_if(_hooks, [](const Entry& e) { return !e.fn; });
}

void Engine::Reset() {
    World::Clear();
    Routines::Clear();
    World::FlushDestroyed();
    SceneManager::Reset();
    Input::Reset();
    Time::Reset();
    MainThread::RunPending();
    _hooks.clear();
    _quitRequested = false;
}

} // namespace engine
