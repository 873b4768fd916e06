#pragma once
#include <memory>
#include <string>

namespace engine {

class VirtualAudioDevice;

// The output the mixer plays through. One device is open at a time; sources keep playing across a
// switch (their voices live in the mixer). Open and close on the main thread.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // The sound card through SDL (SDL_AUDIODRIVER picks the driver). Without a usable device, e.g.
    // on a build machine, it logs a line and opens the virtual device instead.
    static AudioDevice* OpenSdl();
    // The virtual device; with `followEngineClock` it advances with every frame of the engine's
    // clock (HeadlessHost), otherwise only by VirtualAudioDevice::Advance.
    static VirtualAudioDevice* OpenVirtual(bool followEngineClock = true);
    static void Close();
    static AudioDevice* Current();

    virtual bool isVirtual() const = 0;
    virtual std::string description() const = 0;

private:
    static void Replace(std::unique_ptr<AudioDevice> device);
    static inline std::unique_ptr<AudioDevice> _current;
};

} // namespace engine
