#pragma once
#include "engine/routine/Time.h"

namespace tessaly {

// A millisecond stopwatch on the engine's steady real-time clock (virtual on the headless host, so
// hold progress is the same on every run of a scenario).
class Stopwatch {
public:
    static Stopwatch StartNew() {
        Stopwatch s;
        s.Start();
        return s;
    }
    void Start() {
        if (_running) return;
        _startedAt = engine::Time::realtimeSinceStartup;
        _running = true;
    }
    void Stop() {
        if (!_running) return;
        _accumulated += engine::Time::realtimeSinceStartup - _startedAt;
        _running = false;
    }
    void Reset() {
        _accumulated = 0;
        _running = false;
    }
    void Restart() {
        Reset();
        Start();
    }
    bool IsRunning() const { return _running; }
    long long ElapsedMilliseconds() const {
        double seconds = _accumulated + (_running ? engine::Time::realtimeSinceStartup - _startedAt : 0.0);
        // The virtual clock adds 1/60 s steps; round so 30 frames read 500 ms, not 499.
        return static_cast<long long>(seconds * 1000.0 + 1e-6);
    }

private:
    double _startedAt = 0;
    double _accumulated = 0;
    bool _running = false;
};

} // namespace tessaly
