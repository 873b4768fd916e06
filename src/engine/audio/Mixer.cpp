#include "engine/audio/Mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/platform/Log.h"

namespace engine {

Mixer& Mixer::Instance() {
    static Mixer mixer;
    return mixer;
}

int64_t Mixer::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int Mixer::AcquireVoice() {
    for (int i = 0; i < MAX_VOICES; ++i) {
        if (!_voiceTaken[i]) {
            _voiceTaken[i] = true;
            return i;
        }
    }
    Log::Warning("Audio: all " + std::to_string(MAX_VOICES) + " voices are taken; a source stays silent");
    return -1;
}

void Mixer::ReleaseVoice(int voice) {
    if (voice < 0 || voice >= MAX_VOICES || !_voiceTaken[voice]) return;
    Command c;
    c.type = CommandType::Release;
    c.voice = voice;
    Submit(c, nullptr, true);
    _voiceTaken[voice] = false;
}

uint64_t Mixer::Play(int voice, std::shared_ptr<PcmBuffer> clip, double fromSeconds, float volume, bool loop) {
    if (voice < 0 || voice >= MAX_VOICES) return 0;
    Command c;
    c.type = CommandType::Play;
    c.voice = voice;
    c.clip = clip.get();
    c.fromSeconds = std::max(0.0, fromSeconds);
    c.volume = volume;
    c.loop = loop;
    c.epoch = _nextEpoch++;
    Submit(c, std::move(clip), true);
    return c.epoch;
}

void Mixer::Halt(int voice) { SendToVoice(voice, CommandType::Halt, 0, false); }

void Mixer::SetVolume(int voice, float volume) { SendToVoice(voice, CommandType::Volume, volume, false); }

void Mixer::SetLoop(int voice, bool loop) { SendToVoice(voice, CommandType::Loop, 0, loop); }

void Mixer::SetBus(int voice, int bus) {
    if (voice < 0 || voice >= MAX_VOICES || bus < 0 || bus >= BUSES) return;
    Command c;
    c.type = CommandType::Bus;
    c.voice = voice;
    c.bus = bus;
    Submit(c);
}

void Mixer::SetBusGain(int bus, float gain) {
    if (bus < 0 || bus >= BUSES) return;
    _busGains[bus].store(std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f), std::memory_order_relaxed);
    if (!_attached) _busApplied[bus] = _busGains[bus].load(std::memory_order_relaxed);
}

float Mixer::busGain(int bus) const {
    if (bus < 0 || bus >= BUSES) return 0;
    return _busGains[bus].load(std::memory_order_relaxed);
}

void Mixer::SendToVoice(int voice, CommandType type, float volume, bool loop) {
    if (voice < 0 || voice >= MAX_VOICES) return;
    Command c;
    c.type = type;
    c.voice = voice;
    c.volume = volume;
    c.loop = loop;
    Submit(c);
}

bool Mixer::Submit(Command command, std::shared_ptr<PcmBuffer> newClip, bool replacesClip) {
    command.seq = _nextSeq++;
    if (!_commands.Push(command)) {
        // Only when the render thread has stalled for thousands of commands; nothing changes then,
        // so the clip bookkeeping below stays true to what the render thread holds.
        if (!_warnedFull) Log::Warning("Audio: the command queue is full; a sound command is dropped");
        _warnedFull = true;
        return false;
    }
    if (replacesClip) {
        auto& held = _voiceClips[command.voice];
        if (held) _retired.emplace_back(command.seq, std::move(held));
        held = std::move(newClip);
    }
    if (!_attached) ApplyCommands();   // no render thread: this thread is the only one
    CollectRetired();
    return true;
}

void Mixer::CollectRetired() {
    uint64_t applied = _appliedSeq.load(std::memory_order_acquire);
    std::erase_if(_retired, [applied](const auto& entry) { return entry.first <= applied; });
}

Mixer::VoiceClock Mixer::ReadClock(int voice) const {
    VoiceClock clock;
    if (voice < 0 || voice >= MAX_VOICES) return clock;
    const ClockSlot& slot = _clocks[voice];
    for (;;) {
        uint32_t before = slot.seq.load(std::memory_order_acquire);
        if (before & 1u) continue;   // the render thread is mid-write; it finishes in nanoseconds
        clock.epoch = slot.epoch.load(std::memory_order_relaxed);
        clock.playedFrames = slot.playedFrames.load(std::memory_order_relaxed);
        clock.advancedFrames = slot.advancedFrames.load(std::memory_order_relaxed);
        clock.renderNs = slot.renderNs.load(std::memory_order_relaxed);
        clock.ended = slot.ended.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.seq.load(std::memory_order_relaxed) == before) return clock;
    }
}

double Mixer::HeardFrames(const VoiceClock& clock) const {
    if (!_realTime) return clock.advancedFrames;
    double elapsed = static_cast<double>(NowNs() - clock.renderNs) * RATE / 1e9;
    // A block is consumed over the block's duration after it was rendered; never further than what
    // the voice actually advanced in it, so a late callback freezes the clock instead of running on.
    return std::clamp(elapsed, 0.0, static_cast<double>(clock.advancedFrames)) - _latencyFrames;
}

void Mixer::AttachRenderer(bool realTime, double latencyFrames) {
    _realTime = realTime;
    _latencyFrames = latencyFrames;
    _attached = true;
}

void Mixer::DetachRenderer() {
    _attached = false;
    _realTime = false;
    _latencyFrames = 0;
    ApplyCommands();
    CollectRetired();
}

void Mixer::SetRenderObserver(RenderObserver observer, void* user) {
    _observerUser.store(user, std::memory_order_relaxed);
    _observer.store(observer, std::memory_order_release);
}

void Mixer::ApplyCommands() {
    while (auto command = _commands.Pop()) {
        Apply(*command);
        _appliedSeq.store(command->seq, std::memory_order_release);
    }
}

void Mixer::Apply(const Command& c) {
    Voice& v = _voices[c.voice];
    switch (c.type) {
    case CommandType::Play:
        v.clip = c.clip;
        v.playing = c.clip != nullptr;
        v.loop = c.loop;
        v.fromSeconds = c.fromSeconds;
        v.pendingStart = true;
        v.gain = v.targetGain = c.volume;
        v.epoch = c.epoch;
        v.played = 0;
        break;
    case CommandType::Halt:
        v.playing = false;
        break;
    case CommandType::Volume:
        v.targetGain = c.volume;
        break;
    case CommandType::Loop:
        v.loop = c.loop;
        break;
    case CommandType::Bus:
        v.bus = c.bus;
        break;
    case CommandType::Release:
        v = Voice{};
        break;
    }
}

void Mixer::Publish(int voice, const Voice& v, int64_t playedAtStart, int32_t advanced, int64_t ns, bool ended) {
    ClockSlot& slot = _clocks[voice];
    uint32_t seq = slot.seq.load(std::memory_order_relaxed);
    slot.seq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.epoch.store(v.epoch, std::memory_order_relaxed);
    slot.playedFrames.store(playedAtStart, std::memory_order_relaxed);
    slot.advancedFrames.store(advanced, std::memory_order_relaxed);
    slot.renderNs.store(ns, std::memory_order_relaxed);
    slot.ended.store(ended, std::memory_order_relaxed);
    slot.seq.store(seq + 2, std::memory_order_release);
}

// A peak limiter with no look-ahead: a frame that would go over the ceiling at the current gain
// lowers the gain at once to just fit it (both channels alike, so the stereo image holds); the
// gain then eases back to 1. While the mix stays under the ceiling the samples pass untouched.
void Mixer::Limit(float* out, int frames) {
    float gain = _limiterGain;
    for (int f = 0; f < frames; ++f) {
        float* frame = out + static_cast<size_t>(f) * CHANNELS;
        if (gain < 1.0f) {
            gain += (1.0f - gain) * LIMIT_RELEASE;
            if (gain > 0.9999f) gain = 1.0f;   // float steps would stall just below 1
        }
        float peak = 0.0f;
        for (int c = 0; c < CHANNELS; ++c) peak = std::max(peak, std::fabs(frame[c]));
        if (peak * gain > LIMIT_CEILING) gain = LIMIT_CEILING / peak;
        if (gain < 1.0f)
            for (int c = 0; c < CHANNELS; ++c) frame[c] *= gain;
        // The last rounding step of the gain, and not-a-number from a broken clip (which passes
        // every comparison above).
        for (int c = 0; c < CHANNELS; ++c)
            frame[c] = std::isnan(frame[c]) ? 0.0f : std::clamp(frame[c], -LIMIT_CEILING, LIMIT_CEILING);
    }
    _limiterGain = gain;
}

void Mixer::Render(float* out, int frames) {
    int64_t ns = NowNs();
    ApplyCommands();
    std::memset(out, 0, sizeof(float) * CHANNELS * static_cast<size_t>(std::max(frames, 0)));
    // A bus gain that changed since the last block ramps over this one, so a switch never clicks.
    std::array<float, BUSES> busFrom = _busApplied;
    for (int b = 0; b < BUSES; ++b) _busApplied[b] = _busGains[b].load(std::memory_order_relaxed);
    for (int i = 0; i < MAX_VOICES; ++i) {
        Voice& v = _voices[i];
        if (!v.playing) continue;
        int32_t advanced = 0;
        bool ended = false;
        int64_t playedAtStart = v.played;
        MixVoice(v, out, frames, busFrom[v.bus], _busApplied[v.bus], &advanced, &ended);
        v.played += advanced;
        if (ended) v.playing = false;
        Publish(i, v, playedAtStart, advanced, ns, ended);
    }
    Limit(out, frames);
    int64_t before = _framesRendered.load(std::memory_order_relaxed);
    _framesRendered.store(before + frames, std::memory_order_relaxed);
    if (auto observer = _observer.load(std::memory_order_acquire))
        observer(_observerUser.load(std::memory_order_relaxed), ns, before, frames);
}

bool Mixer::AnyVoiceLoading() {
    ApplyCommands();
    for (const Voice& v : _voices)
        if (v.playing && v.clip && !v.clip->isFinal()) return true;
    return false;
}

void Mixer::MixVoice(Voice& v, float* out, int frames, float busFrom, float busTo, int32_t* advanced, bool* ended) {
    PcmBuffer& clip = *v.clip;
    // State before count: a clip is finished only after its last frame was published.
    const bool final = clip.isFinal();
    const int64_t ready = clip.framesReady();
    const int rate = clip.rate();
    const int ch = clip.channels();
    if (rate <= 0 || ch <= 0) {
        if (final) *ended = true;   // failed before its first frame
        return;
    }
    if (v.pendingStart) {
        v.position = v.fromSeconds * rate;
        v.pendingStart = false;
    }
    const double step = static_cast<double>(rate) / RATE;
    const float dg = (v.targetGain - v.gain) / static_cast<float>(std::max(frames, 1));
    const float dbus = (busTo - busFrom) / static_cast<float>(std::max(frames, 1));
    float gain = v.gain;
    float bus = busFrom;
    double pos = v.position;
    int i = 0;
    for (; i < frames; ++i) {
        int64_t idx = static_cast<int64_t>(pos);
        if (idx >= ready) {
            if (!final) break;   // wait at the decoded edge; the clock waits too
            if (!v.loop || ready == 0) {
                *ended = true;
                break;
            }
            pos = std::fmod(pos, static_cast<double>(ready));
            idx = static_cast<int64_t>(pos);
        }
        const float* a = clip.Frame(idx);
        const float* b = a;
        if (idx + 1 < ready) {
            b = clip.Frame(idx + 1);
        } else if (final && v.loop) {
            b = clip.Frame(0);
        }
        const float t = static_cast<float>(pos - static_cast<double>(idx));
        float left = a[0] + (b[0] - a[0]) * t;
        float right = ch == 2 ? a[1] + (b[1] - a[1]) * t : left;
        out[2 * i] += left * gain * bus;
        out[2 * i + 1] += right * gain * bus;
        gain += dg;
        bus += dbus;
        pos += step;
    }
    *advanced = i;
    v.position = pos;
    v.gain = i == frames ? v.targetGain : gain;
}

} // namespace engine
