#pragma once
#include <cstdint>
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
    static AudioDevice* OpenSdl(int blockFrames = DEFAULT_BLOCK_FRAMES);
    // The virtual device; with `followEngineClock` it advances with every frame of the engine's
    // clock (HeadlessHost), otherwise only by VirtualAudioDevice::Advance.
    static VirtualAudioDevice* OpenVirtual(bool followEngineClock = true);
    static void Close();
    static AudioDevice* Current();

    // The output block sizes a player may choose, and the one asked for unless told otherwise.
    static constexpr int BLOCK_CHOICES[] = {128, 256, 512, 1024};
    static constexpr int DEFAULT_BLOCK_FRAMES = 256;
    static bool IsBlockChoice(int frames);
    // `frames` when it is one of BLOCK_CHOICES, else DEFAULT_BLOCK_FRAMES.
    static int ValidBlockFrames(int frames);

    virtual bool isVirtual() const = 0;
    virtual std::string description() const = 0;
    // The frames of one output block and the device's rate (0 when it has no blocks of its own),
    // and the block size that was asked for.
    virtual int blockFrames() const { return 0; }
    virtual int requestedBlockFrames() const { return 0; }
    virtual int rate() const { return 0; }
    // Times the output ran dry since the device opened.
    virtual int64_t underruns() const { return 0; }

private:
    static void Replace(std::unique_ptr<AudioDevice> device);
    static inline std::unique_ptr<AudioDevice> _current;
};

} // namespace engine
