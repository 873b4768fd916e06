#pragma once
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace engine {

// Runs the game without a window on a fixed-step virtual clock: every Step is exactly 1/fps
// seconds of real and game time, so scenario tests and replays are deterministic. Touches and the
// back key are scripted: a scripted event is fed at the start of the next frame.
//
// Real work does not race the virtual clock: before each frame the host waits until every worker
// job and task started so far (server exchanges, downloads, song decoding) has finished and posted
// its result, so work started in frame n is done, seen and resumed in frame n + 1 however loaded
// the machine is. Network work ends by its own time-outs; a wait longer than WORK_WAIT_LIMIT_MS is
// given up with a warning rather than hanging the run.
class HeadlessHost : public InputSource {
public:
    explicit HeadlessHost(int fps = 60);
    ~HeadlessHost() override;

    void Step(int frames = 1);
    // Steps until `done` returns true or `maxFrames` pass; returns whether it came true. Nothing
    // needs to wait between frames: each Step already waits for the work started before it.
    template <class Pred>
    bool StepUntil(Pred done, int maxFrames = STEP_UNTIL_FRAMES) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    void Touch(int fingerId, Vec2 position, TouchPhase phase);
    void Tap(Vec2 position, int fingerId = 0);   // down this frame, up the next
    void PressBack();
    // A key goes down (or up) at the start of the next frame; `repeat` marks the keyboard's
    // auto-repeat of a held key, which the input system ignores.
    void Key(const std::string& key, bool down, bool repeat = false);

    static constexpr int WORK_WAIT_LIMIT_MS = 120000;
    // StepUntil's bound when none is given: an hour of frames at 60 a second.
    static constexpr int STEP_UNTIL_FRAMES = 216000;

    int fps() const { return _fps; }
    double frameSeconds() const { return 1.0 / _fps; }

    void Poll() override;

private:
    struct Scripted {
        InputEvent event;
        bool repeat = false;
    };
    int _fps;
    std::vector<Scripted> _next;
    std::vector<Scripted> _later;
};

} // namespace engine
