#pragma once
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

// Plays one clip at a time through the mixer. A component, so a node can carry it (copies made by
// Instantiate get their own voice and start stopped), and usable on its own. Main thread only.
//
// Time is in seconds of the clip. While playing it comes from the frames the audio device has
// consumed (see Mixer::HeardFrames); it never goes backwards while playing, except that a looping
// source wraps to 0 at the clip's end. A non-looping source that reaches the end stops and rewinds.
class AudioSource : public Cloneable<AudioSource> {
public:
    AudioSource();
    AudioSource(const AudioSource& other);
    AudioSource& operator=(const AudioSource&) = delete;
    ~AudioSource() override;

    // Restarts from the beginning when already playing; otherwise starts from time().
    void Play();
    void Stop();    // stops and rewinds to 0
    void Pause();   // stops and keeps the position

    bool isPlaying() const;
    float time() const;
    // Seeks while playing; otherwise the next Play starts here. Clamped to [0, clip length] once
    // the clip's length is final.
    void SetTime(float seconds);

    float volume() const { return _volume; }
    void SetVolume(float volume);   // clamped to [0, 1]
    bool loop() const { return _loop; }
    void SetLoop(bool loop);
    // The mixer bus the source plays on (Mixer::BUSES; 0 unless set). Copies keep it.
    int bus() const { return _bus; }
    void SetBus(int bus);

    const std::shared_ptr<AudioClip>& clip() const { return _clip; }
    void SetClip(std::shared_ptr<AudioClip> clip);   // stops the source first

private:
    enum class State { Stopped, Playing, Paused };
    void StartAt(double seconds);
    double PlayingSeconds() const;   // also notices a natural end
    double ClipSeconds() const;      // final length, or -1 while unknown

    std::shared_ptr<AudioClip> _clip;
    float _volume = 1;
    bool _loop = false;
    int _bus = 0;
    int _voice = -1;
    mutable State _state = State::Stopped;
    mutable double _time = 0;              // position while not playing
    double _startSeconds = 0;              // where the current play started
    uint64_t _epoch = 0;                   // the mixer's id of the current play
    mutable double _lastUnwrapped = 0;     // keeps the clock monotonic between device blocks
};

} // namespace engine
