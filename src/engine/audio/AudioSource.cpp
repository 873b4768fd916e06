#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Mixer.h"

namespace engine {

AudioSource::AudioSource() : _voice(Mixer::Instance().AcquireVoice()) {}

AudioSource::AudioSource(const AudioSource& other)
    : Cloneable<AudioSource>(other),
      _clip(other._clip),
      _volume(other._volume),
      _loop(other._loop),
      _bus(other._bus),
      _voice(Mixer::Instance().AcquireVoice()) {
    if (_bus != 0) Mixer::Instance().SetBus(_voice, _bus);
}

AudioSource::~AudioSource() { Mixer::Instance().ReleaseVoice(_voice); }

void AudioSource::Play() {
    if (!_clip) return;
    if (isPlaying()) {
        StartAt(0);
        return;
    }
    StartAt(_time);
}

void AudioSource::StartAt(double seconds) {
    double length = ClipSeconds();
    if (length >= 0) seconds = std::min(seconds, length);
    seconds = std::max(0.0, seconds);
    _startSeconds = seconds;
    _lastUnwrapped = seconds;
    _epoch = Mixer::Instance().Play(_voice, _clip->pcm(), seconds, _volume, _loop);
    _state = State::Playing;
}

void AudioSource::Stop() {
    if (_state == State::Playing) Mixer::Instance().Halt(_voice);
    _state = State::Stopped;
    _time = 0;
}

void AudioSource::Pause() {
    if (!isPlaying()) return;
    _time = PlayingSeconds();
    Mixer::Instance().Halt(_voice);
    _state = State::Paused;
}

bool AudioSource::isPlaying() const {
    if (_state != State::Playing) return false;
    PlayingSeconds();
    return _state == State::Playing;
}

float AudioSource::time() const {
    if (_state != State::Playing) return static_cast<float>(_time);
    double t = PlayingSeconds();
    return static_cast<float>(_state == State::Playing ? t : _time);
}

void AudioSource::SetTime(float seconds) {
    double t = std::isfinite(seconds) ? std::max(0.0, static_cast<double>(seconds)) : 0.0;
    double length = ClipSeconds();
    if (length >= 0) t = std::min(t, length);
    if (isPlaying()) {
        StartAt(t);
        return;
    }
    _time = t;
}

void AudioSource::SetVolume(float volume) {
    _volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    if (_state == State::Playing) Mixer::Instance().SetVolume(_voice, _volume);
}

void AudioSource::SetLoop(bool loop) {
    _loop = loop;
    if (_state == State::Playing) Mixer::Instance().SetLoop(_voice, loop);
}

void AudioSource::SetBus(int bus) {
    if (bus < 0 || bus >= Mixer::BUSES) return;
    _bus = bus;
    Mixer::Instance().SetBus(_voice, bus);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    Stop();
    _clip = std::move(clip);
}

double AudioSource::ClipSeconds() const {
    if (!_clip || !_clip->pcm()->isFinal()) return -1;
    return _clip->length();
}

double AudioSource::PlayingSeconds() const {
    Mixer& mixer = Mixer::Instance();
    Mixer::VoiceClock clock = mixer.ReadClock(_voice);
    if (clock.epoch != _epoch) return _startSeconds;   // the device has not started this play yet
    if (clock.ended) {
        _state = State::Stopped;
        _time = 0;
        return 0;
    }
    double heard = static_cast<double>(clock.playedFrames) + mixer.HeardFrames(clock);
    double unwrapped = _startSeconds + std::max(0.0, heard) / Mixer::RATE;
    unwrapped = std::max(unwrapped, _lastUnwrapped);
    _lastUnwrapped = unwrapped;
    double length = ClipSeconds();
    if (length <= 0) return unwrapped;
    if (_loop) return std::fmod(unwrapped, length);
    return std::min(unwrapped, length);
}

} // namespace engine
