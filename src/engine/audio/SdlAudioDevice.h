#pragma once
#include <SDL.h>

#include <memory>
#include <string>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/UnderrunDetector.h"

namespace engine {

// The mixer in SDL's audio callback: 48 kHz, stereo float, blocks of `blockFrames` asked for
// (256 by default, about 5.3 ms); the driver may hand back another size, which blockFrames()
// then reports. The callback counts the times the card ran dry (UnderrunDetector).
class SdlAudioDevice : public AudioDevice {
public:
    // Null (and a log line) when SDL has no audio device to open.
    static std::unique_ptr<SdlAudioDevice> Open(int blockFrames);
    ~SdlAudioDevice() override;

    bool isVirtual() const override { return false; }
    std::string description() const override { return _description; }
    int blockFrames() const override { return _blockFrames; }
    int requestedBlockFrames() const override { return _requestedFrames; }
    int rate() const override { return _rate; }
    int64_t underruns() const override { return _underruns ? _underruns->count() : 0; }
    double latencySeconds() const { return _latencySeconds; }

private:
    SdlAudioDevice() = default;
    static void Callback(void* user, Uint8* stream, int len);   // the audio thread

    SDL_AudioDeviceID _device = 0;
    std::string _description;
    int _blockFrames = 0;
    int _requestedFrames = 0;
    int _rate = 0;
    int64_t _openedNs = 0;
    std::unique_ptr<UnderrunDetector> _underruns;
    double _latencySeconds = 0;
};

} // namespace engine
