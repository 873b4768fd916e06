#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/audio/PcmBuffer.h"
#include "engine/audio/SpscQueue.h"

namespace engine {

// Mixes every playing voice into the device's 48 kHz stereo float stream.
//
// Thread rule: the main thread owns the voice bookkeeping and sends commands (play, halt, volume,
// loop, release) through a single-producer/single-consumer queue; the render thread (the SDL audio
// callback, or the main thread itself for the virtual device) drains it at the start of each block
// and alone touches the voices. The render thread never takes a lock and never frees memory: clips
// replaced on a voice are kept alive by the main thread until the render thread has applied the
// command that dropped them. Each voice's playback clock is published by the render thread under a
// sequence counter (a seqlock): the reader retries, the writer never waits.
class Mixer {
public:
    static constexpr int RATE = 48000;
    static constexpr int CHANNELS = 2;
    static constexpr int MAX_VOICES = 64;
    // Groups of voices with a gain of their own (a game puts its music on one and its sounds on
    // another, so one switch silences the group at once). Every voice starts on bus 0.
    static constexpr int BUSES = 4;

    static Mixer& Instance();

    // What the render thread last said about a voice: at block start the voice had advanced
    // `playedFrames` device frames since its play command (epoch); during the block it advanced
    // `advancedFrames` (fewer when it waited for decoding or reached its end).
    struct VoiceClock {
        uint64_t epoch = 0;
        int64_t playedFrames = 0;
        int32_t advancedFrames = 0;
        int64_t renderNs = 0;
        bool ended = false;   // a non-looping voice reached its clip's end in this block
    };

    // ---- main thread ----
    int AcquireVoice();   // -1 when every voice is taken
    void ReleaseVoice(int voice);
    // Starts the voice at `fromSeconds` of the clip; returns the play's epoch (never 0).
    uint64_t Play(int voice, std::shared_ptr<PcmBuffer> clip, double fromSeconds, float volume, bool loop);
    void Halt(int voice);
    void SetVolume(int voice, float volume);
    void SetLoop(int voice, bool loop);
    // Moves the voice to `bus` (0 to BUSES - 1); it keeps playing.
    void SetBus(int voice, int bus);
    // The bus's gain, clamped to [0, 1]; the next block uses it (within one block of audio). A
    // muted voice keeps advancing, so its clock runs on and it is heard again where it is by then.
    void SetBusGain(int bus, float gain);
    float busGain(int bus) const;
    VoiceClock ReadClock(int voice) const;
    // Device frames of the voice's last block that have reached the listener by now: the time since
    // the block was rendered (when the device plays in real time), minus the output latency.
    double HeardFrames(const VoiceClock& clock) const;

    // ---- devices (main thread) ----
    // A renderer starts taking commands; until one is attached the main thread applies them itself.
    // `realTime`: the device consumes a block over the real time after rendering it (SDL);
    // otherwise a block counts as heard as soon as it is rendered (the virtual device).
    void AttachRenderer(bool realTime, double latencyFrames);
    void DetachRenderer();   // after the render thread has stopped
    using RenderObserver = void (*)(void* user, int64_t renderNs, int64_t framesBefore, int frames);
    void SetRenderObserver(RenderObserver observer, void* user);   // benchmarks; while detached

    // ---- render thread ----
    // Adds every playing voice into `out` (interleaved stereo, overwritten), any frame count.
    void Render(float* out, int frames);
    // Whether a playing voice's clip is still loading: its next block may find samples missing.
    bool AnyVoiceLoading();
    int64_t framesRendered() const { return _framesRendered.load(std::memory_order_relaxed); }

    static int64_t NowNs();

private:
    enum class CommandType : uint8_t { Play, Halt, Volume, Loop, Bus, Release };
    struct Command {
        CommandType type = CommandType::Halt;
        bool loop = false;
        int voice = 0;
        float volume = 1;
        int bus = 0;
        double fromSeconds = 0;
        uint64_t epoch = 0;
        uint64_t seq = 0;
        PcmBuffer* clip = nullptr;
    };
    struct Voice {   // render thread only
        PcmBuffer* clip = nullptr;
        bool playing = false;
        bool loop = false;
        bool pendingStart = false;   // position waits for the clip's rate
        double fromSeconds = 0;
        double position = 0;         // in clip frames
        float gain = 1;
        float targetGain = 1;
        int bus = 0;
        uint64_t epoch = 0;
        int64_t played = 0;
    };
    struct alignas(64) ClockSlot {   // written by the render thread, read by the main thread
        std::atomic<uint32_t> seq { 0 };
        std::atomic<uint64_t> epoch { 0 };
        std::atomic<int64_t> playedFrames { 0 };
        std::atomic<int32_t> advancedFrames { 0 };
        std::atomic<int64_t> renderNs { 0 };
        std::atomic<bool> ended { false };
    };

    Mixer() = default;
    void SendToVoice(int voice, CommandType type, float volume, bool loop);
    bool Submit(Command command, std::shared_ptr<PcmBuffer> newClip = nullptr, bool replacesClip = false);
    void ApplyCommands();
    void Apply(const Command& command);
    void MixVoice(Voice& voice, float* out, int frames, float busFrom, float busTo, int32_t* advanced, bool* ended);
    void Publish(int voice, const Voice& v, int64_t playedAtStart, int32_t advanced, int64_t ns, bool ended);
    void CollectRetired();

    // Main thread.
    std::array<bool, MAX_VOICES> _voiceTaken {};
    std::array<std::shared_ptr<PcmBuffer>, MAX_VOICES> _voiceClips {};
    std::vector<std::pair<uint64_t, std::shared_ptr<PcmBuffer>>> _retired;
    uint64_t _nextSeq = 1;
    uint64_t _nextEpoch = 1;
    bool _attached = false;
    bool _realTime = false;
    double _latencyFrames = 0;
    bool _warnedFull = false;

    // Shared.
    SpscQueue<Command, 4096> _commands;
    std::atomic<uint64_t> _appliedSeq { 0 };
    std::atomic<int64_t> _framesRendered { 0 };
    std::array<ClockSlot, MAX_VOICES> _clocks {};
    std::atomic<RenderObserver> _observer { nullptr };
    std::atomic<void*> _observerUser { nullptr };
    std::array<std::atomic<float>, BUSES> _busGains { 1.0f, 1.0f, 1.0f, 1.0f };
    static_assert(BUSES == 4, "one initial gain per bus above");

    // Render thread.
    std::array<Voice, MAX_VOICES> _voices {};
    std::array<float, BUSES> _busApplied { 1.0f, 1.0f, 1.0f, 1.0f };   // gains of the last block
    float _limiterGain = 1.0f;   // the output limiter's gain: 1 while the mix has room to spare

    // The loudest sample the output may hold (about -0.2 dB): sounds over each other are turned
    // down together instead of being cut flat at full scale.
    static constexpr float LIMIT_CEILING = 0.977f;
    // The share of the way back to gain 1 the limiter goes each frame (about 50 ms to let go).
    static constexpr float LIMIT_RELEASE = 1.0f / (0.05f * RATE);
    void Limit(float* out, int frames);
};

} // namespace engine
