#include "engine/audio/AudioDevice.h"

#include "engine/audio/SdlAudioDevice.h"
#include "engine/audio/VirtualAudioDevice.h"
#include "engine/platform/Log.h"

namespace engine {

void AudioDevice::Replace(std::unique_ptr<AudioDevice> device) {
    _current.reset();   // the old device detaches from the mixer first
    _current = std::move(device);
}

bool AudioDevice::IsBlockChoice(int frames) {
    for (int choice : BLOCK_CHOICES)
        if (choice == frames) return true;
    return false;
}

int AudioDevice::ValidBlockFrames(int frames) { return IsBlockChoice(frames) ? frames : DEFAULT_BLOCK_FRAMES; }

AudioDevice* AudioDevice::OpenSdl(int blockFrames) {
    Replace(nullptr);
    if (auto sdl = SdlAudioDevice::Open(blockFrames)) {
        Log::Info("Audio: playing through " + sdl->description());
        Replace(std::move(sdl));
        return _current.get();
    }
    Log::Warning("Audio: no audio device; sounds play on the virtual device (silent)");
    return OpenVirtual(true);
}

VirtualAudioDevice* AudioDevice::OpenVirtual(bool followEngineClock) {
    Replace(nullptr);
    auto device = std::make_unique<VirtualAudioDevice>(followEngineClock);
    VirtualAudioDevice* raw = device.get();
    Replace(std::move(device));
    return raw;
}

void AudioDevice::Close() { Replace(nullptr); }

AudioDevice* AudioDevice::Current() { return _current.get(); }

} // namespace engine
