#include "engine/audio/VirtualAudioDevice.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Mixer.h"
#include "engine/core/FrameHooks.h"
#include "engine/platform/Log.h"
#include "engine/routine/Time.h"
#include "engine/routine/Workers.h"

namespace engine {

VirtualAudioDevice::VirtualAudioDevice(bool followEngineClock) {
    Mixer::Instance().AttachRenderer(false, 0);
    if (followEngineClock) FollowEngineClock();
}

VirtualAudioDevice::~VirtualAudioDevice() {
    if (_hookId) FrameHooks::Remove(_hookId);
    Mixer::Instance().DetachRenderer();
}

void VirtualAudioDevice::FollowEngineClock() {
    // The engine's real (on HeadlessHost: virtual) time since start, read each frame after the clock
    // advanced; rendering to its running total keeps the audio exactly in step with the frames.
    _hookId = FrameHooks::Add(FrameHooks::Hook::ClockAdvanced, [this] {
        if (_engineStart < 0) _engineStart = Time::realtimeSinceStartup - Time::unscaledDeltaTime;
        double target = Time::realtimeSinceStartup - _engineStart;
        if (target > _seconds) Advance(target - _seconds);
    });
}

void VirtualAudioDevice::Advance(double seconds) {
    if (seconds <= 0) return;
    _seconds += seconds;
    int64_t target = std::llround(_seconds * Mixer::RATE);
    while (_frames < target) {
        int n = static_cast<int>(std::min<int64_t>(target - _frames, 1024));
        // Device time is virtual: it does not run ahead of a decoder that is still at work. (A clip
        // filled by hand, with no real work behind it, waits at its decoded edge as on a real device.)
        if ((Workers::busy() > 0 || Workers::busyAhead() > 0) && Mixer::Instance().AnyVoiceLoading() &&
            !Workers::WaitUntilIdle(std::chrono::milliseconds(DECODE_WAIT_LIMIT_MS), true))
            Log::Warning("virtual audio: a clip is still decoding; playing on without its samples");
        _block.resize(static_cast<size_t>(n) * Mixer::CHANNELS);
        Mixer::Instance().Render(_block.data(), n);
        if (_capture) _captured.insert(_captured.end(), _block.begin(), _block.end());
        _frames += n;
    }
}

} // namespace engine
