#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/PcmBuffer.h"

namespace engine {

// A piece of sound: PCM frames at the clip's own rate, one or two channels. An MP3 clip decodes on a
// decoder thread of its own and can be played before it is fully decoded; playback waits at the
// decoded edge. Clips are shared (std::shared_ptr) between sources; the samples live as long as
// anyone, the audio thread included, still uses them.
class AudioClip {
public:
    // Starts decoding at once. Damaged or non-MP3 bytes end in the Failed state with a log line.
    static std::shared_ptr<AudioClip> FromMp3Bytes(std::string bytes, std::string name);
    // Reads the file on the decoder thread; a missing file fails like damaged bytes.
    static std::shared_ptr<AudioClip> FromMp3File(const std::filesystem::path& file);
    // A finished clip from interleaved samples (sound cues, tests).
    static std::shared_ptr<AudioClip> FromPcm(std::vector<float> interleaved, int rate, int channels,
                                              std::string name);
    // A clip in the Loading state that grows as its producer appends (the MP3 decoder uses this;
    // tests drive it by hand). Only one thread may append.
    static std::shared_ptr<AudioClip> Streaming(int rate, int channels, std::string name);

    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return _name; }
    AudioLoadState loadState() const { return _pcm->state(); }
    // Seconds. Once loaded, the decoded length; while loading, the length the stream announces when
    // it does, otherwise what is decoded so far.
    float length() const;
    int frequency() const { return _pcm->rate(); }
    int channels() const { return _pcm->channels(); }
    int64_t samples() const { return _pcm->framesReady(); }   // decoded frames so far

    // Producer side of a Streaming clip.
    bool Append(const float* interleaved, int64_t frames) { return _pcm->Append(interleaved, frames); }
    void Finish(AudioLoadState state) { _pcm->Finish(state); }

    // Copies up to `count` decoded frames from `start` into `out` (interleaved); returns frames copied.
    int64_t GetData(float* out, int64_t start, int64_t count) const;
    // Blocks the caller until the clip is Loaded or Failed or the wait ends; returns the state.
    // For tools, benchmarks and tests; the game polls loadState() instead.
    AudioLoadState WaitUntilDone(std::chrono::milliseconds timeout) const;

    const std::shared_ptr<PcmBuffer>& pcm() const { return _pcm; }

private:
    AudioClip(std::string name, int chunkShift);
    std::string _name;
    std::shared_ptr<PcmBuffer> _pcm;
};

} // namespace engine
