#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"

namespace engine {

// A device without sound card for HeadlessHost and tests: the mixer renders on the calling (main)
// thread, and a source's clock moves by exactly the frames rendered, so every run is the same.
// While a playing clip is still loading and work is in flight (its decoder, or a synthesizer started
// ahead), rendering waits for that work to finish first, so what is heard never depends on how
// fast a thread ran.
class VirtualAudioDevice : public AudioDevice {
public:
    static constexpr int DECODE_WAIT_LIMIT_MS = 120000;

    explicit VirtualAudioDevice(bool followEngineClock);
    ~VirtualAudioDevice() override;

    // Renders the frames of `seconds` more device time (rounded on the running total, so many small
    // steps add up exactly).
    void Advance(double seconds);
    int64_t framesRendered() const { return _frames; }

    // Keeps every rendered frame (interleaved stereo) for inspection.
    void SetCapture(bool capture) { _capture = capture; }
    const std::vector<float>& captured() const { return _captured; }
    void ClearCaptured() { _captured.clear(); }

    bool isVirtual() const override { return true; }
    std::string description() const override { return "virtual"; }

private:
    void FollowEngineClock();
    int _hookId = 0;
    double _seconds = 0;
    double _engineStart = -1;
    int64_t _frames = 0;
    bool _capture = false;
    std::vector<float> _captured;
    std::vector<float> _block;
};

} // namespace engine
