#pragma once
#include <atomic>
#include <cstdint>

namespace engine {

// Tells when the sound card ran dry: fed at the start of every audio callback with the time and
// the frames the callback is about to render, it compares the frames rendered so far with the
// frames the card has played by the clock. While the card is fed in time we stay ahead of it by
// about the same lead every block; a callback that comes so late that the lead has fallen by more
// than a whole block means the card had nothing left to play: one underrun. The lead's normal
// size is learnt over the first WARM_UP_NS (drivers buffer differently) and the reference is
// moved once per DRIFT_WINDOW_NS to the lowest lead of the window, so the few parts per million
// between the card's clock and ours never add up to a false count.
//
// Thread rule: Feed runs on the audio thread only; count() may be read from any thread.
class UnderrunDetector {
public:
    static constexpr int64_t WARM_UP_NS = 500'000'000;
    static constexpr int64_t DRIFT_WINDOW_NS = 4'000'000'000;

    UnderrunDetector(int rate, int blockFrames) : _rate(rate), _blockFrames(blockFrames) {}

    // The audio thread: a callback starts at `nowNs` and renders `frames` frames.
    void Feed(int64_t nowNs, int frames);
    // Before the first Feed only (the driver's block size is known after the device opened).
    void SetBlockFrames(int blockFrames) { _blockFrames = blockFrames; }
    int64_t count() const { return _count.load(std::memory_order_relaxed); }

private:
    double LeadFrames(int64_t nowNs) const;

    int _rate;
    int _blockFrames;
    std::atomic<int64_t> _count { 0 };
    // Audio thread.
    bool _started = false;
    int64_t _baseNs = 0;          // when the card started playing frame 0, by our clock
    int64_t _startNs = 0;
    int64_t _rendered = 0;        // frames handed to the card before this callback
    double _reference = 0;        // the lead while the card is fed in time
    bool _warm = false;
    double _windowMin = 0;
    int64_t _windowStartNs = 0;
};

} // namespace engine
