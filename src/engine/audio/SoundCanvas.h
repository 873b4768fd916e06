#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace engine {

// Sound synthesized in code, drawn into a mono buffer at RATE samples a second: struck notes with
// harmonics, soft pads, pitch sweeps and noise ticks, added over each other. With `wrapAround`
// anything past the end folds back to the start, so a loop has no seam.
//
//   SoundCanvas c(0.2);
//   c.Note(0, SoundCanvas::Pitch(81), 0.2, 1.0, 0.05, {1.0, 0.3});
//   auto clip = AudioClip::FromPcm(std::move(c).Normalized(0.6f), SoundCanvas::RATE, 1, "blip");
class SoundCanvas {
public:
    static constexpr int RATE = 48000;

    // Equal-tempered pitch of a MIDI note number (69 = A4 = 440 Hz).
    static double Pitch(double note);

    explicit SoundCanvas(double seconds, bool wrapAround = false);

    void Add(int64_t index, double value);
    // A plucked or struck note: harmonics with amplitudes `partials`, each dying away faster than
    // the one below, a few milliseconds of attack so it does not click.
    void Note(double at, double freq, double seconds, double gain, double decay, std::initializer_list<double> partials,
              double attack = 0.004);
    // A soft sustained chord tone with slow attack and release (pads).
    void Pad(double at, double freq, double seconds, double gain);
    // A sine whose pitch glides from `from` to `to` Hz.
    void Sweep(double at, double from, double to, double seconds, double gain);
    // A short filtered noise burst: the "tick" at the front of a click. The same every time.
    void Tick(double at, double seconds, double gain);

    size_t size() const { return _samples.size(); }
    // The samples scaled so the loudest one is `peak`.
    std::vector<float> Normalized(float peak) &&;

private:
    // Adds sample(i) for i in [0, count) from `start` on.
    template <class Sample>
    void Draw(int64_t start, int64_t count, Sample&& sample);

    std::vector<float> _samples;
    bool _wrap = false;
};

} // namespace engine
