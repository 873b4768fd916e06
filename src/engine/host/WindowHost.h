#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/input/Input.h"

struct SDL_Window;
union SDL_Event;

namespace engine {

class Renderer;

// The game in a desktop (or phone) window: an SDL window, portrait 9:16 by default, resizable and
// high-DPI aware, drawn with a vsync'd SDL_Renderer and paced to Time::targetFrameRate. The mouse
// is finger 0 and touch-screen fingers are fingers 1, 2, ...; Escape and the Android back key are
// the back key; other keys go to the input system by their SDL name ("D", "Space"), without the
// keyboard's auto-repeat; closing the window quits.
class WindowHost : public InputSource {
public:
    struct Options {
        int width = 540;
        int height = 960;
        std::string title;   // empty: the host options' app name
        bool vsync = true;
        bool hidden = false;   // tests and benchmarks
        // The clock of the headless host in a window: every frame is exactly 1/targetFrameRate (as
        // it was when the window opened) seconds of game and real time, and waits for the
        // background work started before it, whatever the real time. A session that is recorded
        // this way replays headless to the same frames.
        bool fixedStep = false;
        // The caller's loop paces the frames (a browser calls each frame when it can draw one).
        bool pacedByCaller = false;
        // A window taller than 9:16 (a phone's screen) extends the canvas upwards and downwards
        // instead of showing bands above and below it.
        bool extendTall = false;
    };
    WindowHost();
    explicit WindowHost(const Options& options);
    ~WindowHost() override;

    // Where a window of width x height opens in a display's usable area (x, y, w, h; the screen
    // minus panels and docks): as asked when it fits with `frame` pixels to spare for the window's
    // title bar and borders, else scaled down with its shape kept; centred in the area.
    struct Placement {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Placement&) const = default;
    };
    static Placement FitInside(Placement area, int width, int height, int frame);

    bool ok() const { return _window != nullptr; }
    Renderer* renderer() const { return _renderer.get(); }
    SDL_Window* window() const { return _window; }

    // Runs frames until the engine quits or `maxFrames` (> 0) frames have run; returns the count.
    long long Run(long long maxFrames = 0);
    // One frame: poll, Frame, present, pace.
    void RunOneFrame();
    // A frame for input that came between the caller's frames (a browser hands a touch over as it
    // happens, its frames come at the display's pace): the touch is judged now, against what the
    // last frame showed, and the next frame draws the outcome. Only for a window paced by its caller.
    void RunInputFrame();

    void Poll() override;

    // Told of every event this window hands to the input system, in order, while it polls (frame
    // step 1, so Time::frameCount + 1 is the frame the event belongs to). Empty: nothing is told.
    void SetRecorder(std::function<void(const InputEvent&)> recorder) { _recorder = std::move(recorder); }

private:
    void Feed(const InputEvent& event);
    void HandleEvent(const SDL_Event& e);
    Vec2 WindowToCanvas(float x, float y) const;
    int FingerFor(long long sdlFinger, bool create);
    // Seconds since the last frame began, and the clock set to now for the next one.
    double TakeElapsed();
    bool VsyncPacesTarget() const;

    // Pixels kept free above the window for a title bar and borders (known only once it is open).
    static constexpr int FRAME_ALLOWANCE = 48;
    SDL_Window* _window = nullptr;
    std::unique_ptr<Renderer> _renderer;
    bool _vsync = true;
    bool _fixedStep = false;
    bool _pacedByCaller = false;
    double _fixedStepSeconds = 1.0 / 60;
    unsigned long long _lastCounter = 0;
    unsigned long long _nextFrame = 0;   // performance counter at which the next frame is due
    std::map<long long, int> _fingers;
    bool _mouseDown = false;
    std::function<void(const InputEvent&)> _recorder;
};

} // namespace engine
