#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

namespace engine {

enum class AudioLoadState { Unloaded, Loading, Loaded, Failed };

// The decoded samples of one clip: interleaved float frames in fixed-size chunks that never move,
// so the audio thread can read while the decoder is still appending.
//
// Thread rule: one producer (the decoder, or whoever builds the clip) calls SetFormat, Append /
// WritePtr+Commit and Finish; any number of readers read frames below framesReady(). The producer
// publishes frames with a release store of the frame count, readers load it with acquire, so every
// sample below the count is visible. Chunks are never freed or moved before the buffer dies.
// The producer may hand disjoint frame ranges past the published end to helper threads (a song
// decoded in parallel segments): it reserves the chunks those ranges share first, each helper writes
// only its own range with WritePtrAt, and the producer publishes a range with PublishTo only after
// the helper that wrote it has finished (joined).
class PcmBuffer {
public:
    // Songs use 2^18-frame chunks: 2 MiB of stereo float, which the kernel can back with one huge
    // page, so filling a three-minute song does not pay for fifteen thousand page faults.
    static constexpr int SONG_CHUNK_SHIFT = 18;
    static constexpr int64_t MAX_FRAMES = int64_t{1} << 28;   // about 93 minutes at 48 kHz

    // Chunks of 2^chunkShift frames; short clips pick a small shift so they do not hold megabytes.
    explicit PcmBuffer(int chunkShift = SONG_CHUNK_SHIFT);
    // The smallest shift whose chunk holds `frames` (short clips made in one go), within limits.
    static int ShiftFor(int64_t frames);
    ~PcmBuffer();
    PcmBuffer(const PcmBuffer&) = delete;
    PcmBuffer& operator=(const PcmBuffer&) = delete;

    // Producer side.
    void SetFormat(int rate, int channels);   // once, before the first frame
    void SetExpectedFrames(int64_t frames) { _expectedFrames.store(frames, std::memory_order_relaxed); }
    // Room to write at the end: a pointer and how many frames fit before the chunk ends; null when full.
    float* WritePtr(int64_t* roomFrames) { return WritePtrAt(framesReady(), roomFrames); }
    void Commit(int64_t frames);
    // Room to write at any frame: a pointer and how many frames fit before its chunk ends; null past
    // MAX_FRAMES. Allocates the chunk when missing, so two threads must never ask for one chunk that
    // Reserve did not allocate.
    float* WritePtrAt(int64_t frame, int64_t* roomFrames);
    // Allocates every chunk holding a frame below `frames` (at most MAX_FRAMES).
    void Reserve(int64_t frames);
    // Publishes every frame below `frames`, all of them written by now; the count never goes back.
    void PublishTo(int64_t frames);
    bool Append(const float* interleaved, int64_t frames);   // false when the buffer is full
    void Finish(AudioLoadState state);   // Loaded or Failed; frames written so far stay readable
    void MarkLoading() { _state.store(AudioLoadState::Loading, std::memory_order_release); }

    // Reader side (any thread).
    int rate() const { return _rate.load(std::memory_order_acquire); }
    int channels() const { return _channels.load(std::memory_order_acquire); }
    int64_t framesReady() const { return _framesReady.load(std::memory_order_acquire); }
    int64_t expectedFrames() const { return _expectedFrames.load(std::memory_order_relaxed); }
    AudioLoadState state() const { return _state.load(std::memory_order_acquire); }
    bool isFinal() const {
        auto s = state();
        return s == AudioLoadState::Loaded || s == AudioLoadState::Failed;
    }
    // The frame's first sample; `frame` must be below framesReady().
    const float* Frame(int64_t frame) const {
        return _chunks[frame >> _chunkShift] + (frame & (chunkFrames() - 1)) * _channelsPlain;
    }
    int64_t chunkFrames() const { return int64_t{1} << _chunkShift; }

    // Set by the clip's owner when nobody needs the rest of the samples; the decoder stops early.
    std::atomic<bool> cancel { false };

private:
    static float* AllocateChunk(size_t bytes);
    static void FreeChunk(float* chunk, size_t bytes);
    size_t chunkBytes() const { return sizeof(float) * static_cast<size_t>(chunkFrames()) * _channelsPlain; }
    int64_t maxChunks() const { return MAX_FRAMES >> _chunkShift; }

    const int _chunkShift;
    std::unique_ptr<float*[]> _chunks;
    int _channelsPlain = 0;   // producer writes it before the first published frame
    std::atomic<int> _rate { 0 };
    std::atomic<int> _channels { 0 };
    std::atomic<int64_t> _framesReady { 0 };
    std::atomic<int64_t> _expectedFrames { 0 };
    std::atomic<AudioLoadState> _state { AudioLoadState::Unloaded };
};

} // namespace engine
