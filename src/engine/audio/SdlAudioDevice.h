#pragma once
#include <SDL.h>

#include <memory>
#include <string>

#include "engine/audio/AudioDevice.h"

namespace engine {

// The mixer in SDL's audio callback: 48 kHz, stereo float, 512-frame blocks (about 10.7 ms).
class SdlAudioDevice : public AudioDevice {
public:
    static constexpr int BLOCK_FRAMES = 512;

    // Null (and a log line) when SDL has no audio device to open.
    static std::unique_ptr<SdlAudioDevice> Open();
    ~SdlAudioDevice() override;

    bool isVirtual() const override { return false; }
    std::string description() const override { return _description; }
    double latencySeconds() const { return _latencySeconds; }

private:
    SdlAudioDevice() = default;
    static void Callback(void* user, Uint8* stream, int len);   // the audio thread

    SDL_AudioDeviceID _device = 0;
    std::string _description;
    double _latencySeconds = 0;
};

} // namespace engine
