#include "engine/host/WindowHost.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/Application.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/routine/Workers.h"
#include "engine/routine/Time.h"
#include "engine/platform/HostOptions.h"
#include "engine/platform/Log.h"
#include "engine/render/Renderer.h"

namespace engine {

WindowHost::WindowHost() : WindowHost(Options{}) {}

WindowHost::WindowHost(const Options& options)
    : _vsync(options.vsync), _fixedStep(options.fixedStep), _pacedByCaller(options.pacedByCaller) {
    // As the headless host's step, fixed when the host is made: the game may change its target
    // frame rate later (the shell sets 60), which paces the window but leaves the step alone.
    if (Time::targetFrameRate > 0) _fixedStepSeconds = 1.0 / Time::targetFrameRate;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // Touch screens report fingers; the mouse events SDL would make up from them are ignored.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("No video: ") + SDL_GetError());
        return;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    // Inside the first display's usable area: a 960-pixel-tall window on a 800-pixel screen would
    // otherwise open with its top (and the game's top bar) above the screen.
    Placement place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width, options.height};
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        place = FitInside({usable.x, usable.y, usable.w, usable.h}, options.width, options.height, FRAME_ALLOWANCE);
    const std::string title = options.title.empty() ? HostOptions::Get().appName : options.title;
    _window = SDL_CreateWindow(title.c_str(), place.x, place.y, place.width, place.height, flags);
    if (!_window) {
        Log::Error(std::string("No window: ") + SDL_GetError());
        return;
    }
    // The window manager's title bar is known only now: keep it on the screen too.
    int top = 0, left = 0;
    if (usable.h > 0 && SDL_GetWindowBordersSize(_window, &top, &left, nullptr, nullptr) == 0) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(_window, &x, &y);
        if (y - top < usable.y || x - left < usable.x)
            SDL_SetWindowPosition(_window, std::max(x, usable.x + left), std::max(y, usable.y + top));
    }
    SDL_SetWindowMinimumSize(_window, 180, 320);
    Uint32 rflags = SDL_RENDERER_ACCELERATED | (_vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    SDL_Renderer* sdl = SDL_CreateRenderer(_window, -1, rflags);
    if (!sdl) sdl = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl) {
        Log::Error(std::string("No renderer: ") + SDL_GetError());
        SDL_DestroyWindow(_window);
        _window = nullptr;
        return;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(sdl, &info) == 0) {
        _vsync = _vsync && (info.flags & SDL_RENDERER_PRESENTVSYNC);
        Log::Info(std::string("Renderer: ") + info.name + (_vsync ? " (vsync)" : " (paced)"));
    }
    _renderer = Renderer::ForWindow(_window, sdl);
    if (_renderer && options.extendTall) {
        _renderer->extendTall = true;
        _renderer->UpdateOutputSize();
    }
    Renderer::SetCurrent(_renderer.get());
    Input::AddSource(this);
    _lastCounter = SDL_GetPerformanceCounter();
}

WindowHost::Placement WindowHost::FitInside(Placement area, int width, int height, int frame) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    const double room = std::max(1, area.height - frame);
    const double scale = std::min({1.0, room / height, static_cast<double>(std::max(1, area.width)) / width});
    Placement out;
    out.width = std::max(1, static_cast<int>(width * scale));
    out.height = std::max(1, static_cast<int>(height * scale));
    out.x = area.x + (area.width - out.width) / 2;
    // Centred in what is left under the title bar.
    out.y = area.y + std::max(0, area.height - out.height - frame) / 2 + frame;
    if (out.y + out.height > area.y + area.height) out.y = std::max(area.y, area.y + area.height - out.height);
    return out;
}

WindowHost::~WindowHost() {
    Input::RemoveSource(this);
    if (Renderer::current() == _renderer.get()) Renderer::SetCurrent(nullptr);
    _renderer.reset();
    if (_window) SDL_DestroyWindow(_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

Vec2 WindowHost::WindowToCanvas(float x, float y) const {
    // Window points to renderer pixels (high-DPI displays have more pixels than points).
    int ww = 1, wh = 1;
    SDL_GetWindowSize(_window, &ww, &wh);
    const CanvasScaler& s = _renderer->scaler();
    float px = x * s.pixelWidth / std::max(1, ww);
    float py = y * s.pixelHeight / std::max(1, wh);
    return s.ToCanvas({px, py});
}

int WindowHost::FingerFor(long long sdlFinger, bool create) {
    auto it = _fingers.find(sdlFinger);
    if (it != _fingers.end()) return it->second;
    if (!create) return -1;
    int id = 1;   // 0 is the mouse
    for (bool taken = true; taken; ) {
        taken = false;
        for (auto& [k, v] : _fingers)
            if (v == id) {
                taken = true;
                ++id;
            }
    }
    _fingers[sdlFinger] = id;
    return id;
}

void WindowHost::Feed(const InputEvent& event) {
    Input::Feed(event);
    if (_recorder) _recorder(event);
}

void WindowHost::Poll() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
}

void WindowHost::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: Application::Quit(); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && _renderer) _renderer->UpdateOutputSize();
            switch (e.window.event) {
                // The shown picture may be gone: the next frame draws in full.
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    if (_renderer) _renderer->Invalidate();
                    break;
                default: break;
            }
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                e.window.event == SDL_WINDOWEVENT_HIDDEN)
                Feed({InputEvent::Kind::FocusLost, 0, {}, {}});
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The keyboard's auto-repeat of a held key is no new press.
            if (e.key.repeat) break;
            const bool down = e.type == SDL_KEYDOWN;
            if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
                if (down) Feed({InputEvent::Kind::Back, 0, {}, {}});
                break;
            }
            const char* name = SDL_GetKeyName(e.key.keysym.sym);
            if (!name || !*name) break;   // a key SDL has no name for
            Feed({down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, 0, {}, name});
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            _mouseDown = true;
            Feed({InputEvent::Kind::Down, 0, WindowToCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)), {}});
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !_mouseDown) break;
            Feed({InputEvent::Kind::Move, 0, WindowToCanvas(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)), {}});
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !_mouseDown) break;
            _mouseDown = false;
            Feed({InputEvent::Kind::Up, 0, WindowToCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)), {}});
            break;
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
            Feed({InputEvent::Kind::Wheel, 0, WindowToCanvas(static_cast<float>(mx), static_cast<float>(my)), {},
                  {sign * static_cast<float>(e.wheel.x), sign * static_cast<float>(e.wheel.y)}});
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are 0..1 of the window.
            int ww = 1, wh = 1;
            SDL_GetWindowSize(_window, &ww, &wh);
            Vec2 p = WindowToCanvas(e.tfinger.x * ww, e.tfinger.y * wh);
            long long key = static_cast<long long>(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) {
                Feed({InputEvent::Kind::Down, FingerFor(key, true), p, {}});
            } else if (e.type == SDL_FINGERMOTION) {
                int id = FingerFor(key, false);
                if (id >= 0) Feed({InputEvent::Kind::Move, id, p, {}});
            } else {
                int id = FingerFor(key, false);
                if (id >= 0) Feed({InputEvent::Kind::Up, id, p, {}});
                _fingers.erase(key);
            }
            break;
        }
        case SDL_APP_WILLENTERBACKGROUND:
            // The system takes the screen away: every finger held is cancelled.
            Feed({InputEvent::Kind::FocusLost, 0, {}, {}});
            for (auto& [key, id] : _fingers) Feed({InputEvent::Kind::Cancel, id, {}, {}});
            _fingers.clear();
            if (_mouseDown) Feed({InputEvent::Kind::Cancel, 0, {}, {}});
            _mouseDown = false;
            break;
        default: break;
    }
}

// Whether vsync alone keeps the frame rate at the target: only when the display says it refreshes
// at that rate (virtual displays often say nothing, and their drivers' vsync runs at any rate).
bool WindowHost::VsyncPacesTarget() const {
    if (!_vsync || !_window || Time::targetFrameRate <= 0) return false;
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(_window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return false;
    return mode.refresh_rate <= Time::targetFrameRate + 1;
}

double WindowHost::TakeElapsed() {
    const Uint64 now = SDL_GetPerformanceCounter();
    const double seconds = static_cast<double>(now - _lastCounter) / SDL_GetPerformanceFrequency();
    _lastCounter = now;
    return seconds;
}

void WindowHost::RunOneFrame() {
    const Uint64 freq = SDL_GetPerformanceFrequency();
    double delta = TakeElapsed();
    if (_fixedStep) {
        if (!Workers::WaitUntilIdle(std::chrono::milliseconds(HeadlessHost::WORK_WAIT_LIMIT_MS)))
            Log::Warning("window: background work still running after the wait; the frame goes on without it");
        delta = _fixedStepSeconds;
    }
    Engine::Frame(delta);
    const bool presented = _renderer && _renderer->Present();
    // In the browser the page calls each frame on its own animation clock: no pacing here.
    if (_pacedByCaller) return;
    // A frame that showed nothing new has no vsync to wait for; it is paced like the others.
    if (presented && (Time::targetFrameRate <= 0 || VsyncPacesTarget())) return;
    // Pacing on our own clock: each frame is due one period after the one before, so sleeping in
    // whole milliseconds never adds up to a faster or slower rate. A frame that comes late by more
    // than a period starts the count again rather than rushing to catch up.
    const int rate = Time::targetFrameRate > 0 ? Time::targetFrameRate : 60;
    const Uint64 period = freq / static_cast<Uint64>(rate);
    Uint64 after = SDL_GetPerformanceCounter();
    _nextFrame = (_nextFrame == 0 || after > _nextFrame + period) ? after + period : _nextFrame + period;
    if (after >= _nextFrame) return;
    // One sleep to the frame's start: the system's timers wake within a fraction of a millisecond,
    // and spinning through the last one would cost a still screen a twentieth of a core.
    const double wait = static_cast<double>(_nextFrame - after) / freq;
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

void WindowHost::RunInputFrame() {
    if (!_pacedByCaller) return;
    Engine::Frame(TakeElapsed(), false);
}

long long WindowHost::Run(long long maxFrames) {
    long long frames = 0;
    _lastCounter = SDL_GetPerformanceCounter();
    while (!Application::quitRequested() && (maxFrames <= 0 || frames < maxFrames)) {
        RunOneFrame();
        ++frames;
    }
    return frames;
}

} // namespace engine
