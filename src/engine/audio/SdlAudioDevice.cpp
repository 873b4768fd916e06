#include "engine/audio/SdlAudioDevice.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/audio/Mixer.h"
#include "engine/platform/Log.h"

namespace engine {

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(int blockFrames) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("Audio: SDL audio does not start: ") + SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = Mixer::RATE;
    want.format = AUDIO_F32SYS;
    want.channels = Mixer::CHANNELS;
    want.samples = static_cast<Uint16>(AudioDevice::ValidBlockFrames(blockFrames));
    want.callback = &SdlAudioDevice::Callback;
    // Made before the device opens (paused), sized for the obtained block before it unpauses.
    auto detector = std::make_unique<UnderrunDetector>(Mixer::RATE, want.samples);
    want.userdata = detector.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants, our callback stays 48 kHz stereo.
    // The block size may change: SDL then calls back with the driver's size, and the detector and
    // the latency estimate use what was obtained.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0) {
        Log::Warning(std::string("Audio: no output device: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice());
    device->_device = id;
    device->_blockFrames = have.samples;
    device->_requestedFrames = want.samples;
    device->_rate = have.freq;
    device->_openedNs = Mixer::NowNs();
    detector->SetBlockFrames(have.samples);
    device->_underruns = std::move(detector);
    const char* driver = SDL_GetCurrentAudioDriver();
    std::string_view name = driver ? driver : "unknown";
    device->_description = "SDL " + std::string(name) + ", " + std::to_string(have.freq) + " Hz, " +
                           std::to_string(have.samples) + "-frame blocks (asked for " +
                           std::to_string(want.samples) + ")";
    // SDL 2 does not report the output latency. A sound card plays the previous block while we
    // render the next, so one block is the usual estimate; the disk and dummy drivers take each
    // block the moment it is rendered.
    bool immediate = name == "disk" || name == "dummy";
    device->_latencySeconds = immediate ? 0.0 : static_cast<double>(have.samples) / have.freq;
    Mixer::Instance().AttachRenderer(true, device->_latencySeconds * Mixer::RATE);
    SDL_PauseAudioDevice(id, 0);   // the callback starts from here
    return device;
}

SdlAudioDevice::~SdlAudioDevice() {
    SDL_CloseAudioDevice(_device);   // returns after the audio thread has stopped
    Mixer::Instance().DetachRenderer();
    const double seconds = static_cast<double>(Mixer::NowNs() - _openedNs) / 1e9;
    char text[160];
    std::snprintf(text, sizeof text, "Audio: %lld underruns in %.1f s of output (%d-frame blocks)",
                  static_cast<long long>(underruns()), seconds, _blockFrames);
    Log::Info(text);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::Callback(void* user, Uint8* stream, int len) {
    int frames = len / static_cast<int>(sizeof(float) * Mixer::CHANNELS);
    static_cast<UnderrunDetector*>(user)->Feed(Mixer::NowNs(), frames);
    Mixer::Instance().Render(reinterpret_cast<float*>(stream), frames);
    int rest = len - frames * static_cast<int>(sizeof(float) * Mixer::CHANNELS);
    if (rest > 0) std::memset(stream + len - rest, 0, static_cast<size_t>(rest));
}

} // namespace engine
