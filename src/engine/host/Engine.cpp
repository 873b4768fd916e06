#include "engine/host/Engine.h"

#include "engine/core/Application.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/routine/MainThread.h"
#include "engine/routine/Routine.h"
#include "engine/routine/Time.h"
#include "engine/ui/EventSystem.h"

namespace engine {

void Engine::Frame(double realDelta, bool draw) {
    Input::BeginFrame();                             // 1
    Time::Advance(realDelta);                        // 2
    FrameHooks::Run(FrameHooks::Hook::ClockAdvanced);
    MainThread::RunPending();                        // 3
    EventSystem::ProcessTouches();                   // 4
    FrameHooks::Run(FrameHooks::Hook::PreUpdate);
    World::StartAndUpdate();
    Routines::ResumeDue();                           // 5
    SceneManager::ProcessLoads();                    // 6
    World::FlushDestroyed();
    EventSystem::UpdateWidgets();                    // 7
    FrameHooks::Run(FrameHooks::Hook::Layout);
    if (Renderer* renderer = Renderer::current(); renderer && draw) renderer->RenderFrameIfChanged();
    Routines::ResumeEndOfFrame();
}

void Engine::Reset() {
    World::Clear();
    Routines::Clear();
    World::FlushDestroyed();
    SceneManager::Reset();
    Input::Reset();
    EventSystem::Reset();
    Time::Reset();
    MainThread::RunPending();
    FrameHooks::Clear();
    Application::Reset();
}

} // namespace engine
