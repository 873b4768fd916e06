/*
 * Stores decoded samples in a table of equally sized chunks, each allocated when a write or a
 * reservation first needs it. Writers get a pointer into a chunk, fill it, then raise the ready
 * count, whose release store makes the samples visible to readers. The format must be set first,
 * because the channel count determines chunk size and sample offsets.
 */
#include "engine/audio/PcmBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace engine {

namespace {
constexpr size_t HUGE_PAGE = size_t{2} << 20;
}

PcmBuffer::PcmBuffer(int chunkShift)
    : _chunkShift(std::clamp(chunkShift, 8, SONG_CHUNK_SHIFT)), _chunks(new float*[MAX_FRAMES >> _chunkShift]()) {}

PcmBuffer::~PcmBuffer() {
    // Stops at the first null entry, so chunks must fill the table without gaps. The channel count
    // must still be the one used for allocation, since the byte size picks the matching
    // deallocator.
    for (int64_t i = 0; i < maxChunks() && _chunks[i]; ++i) FreeChunk(_chunks[i], chunkBytes());
}

int PcmBuffer::ShiftFor(int64_t frames) {
    int shift = 8;
    while (shift < SONG_CHUNK_SHIFT && (int64_t{1} << shift) < frames) ++shift;
    return shift;
}

float* PcmBuffer::AllocateChunk(size_t bytes) {
    // A full-size stereo chunk is 2^18 * 2 * 4 bytes = 2 MiB and takes the aligned path; mono is 1
    // MiB and uses new[].
    if (bytes % HUGE_PAGE != 0) return new float[bytes / sizeof(float)];
    void* p = std::aligned_alloc(HUGE_PAGE, bytes);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);   // a hint; without huge pages it is ordinary memory
#endif
    return static_cast<float*>(p);
}

void PcmBuffer::FreeChunk(float* chunk, size_t bytes) {
    if (bytes % HUGE_PAGE != 0)
        delete[] chunk;
    else
        std::free(chunk);
}

void PcmBuffer::SetFormat(int rate, int channels) {
    _channelsPlain = channels;
    _channels.store(channels, std::memory_order_release);
    // Stored last, so a reader that sees the rate also sees the channel count.
    _rate.store(rate, std::memory_order_release);
}

float* PcmBuffer::WritePtrAt(int64_t frame, int64_t* roomFrames) {
    int64_t chunk = frame >> _chunkShift;
    if (frame < 0 || chunk >= maxChunks() || _channelsPlain <= 0) {
        *roomFrames = 0;
        return nullptr;
    }
    if (!_chunks[chunk]) _chunks[chunk] = AllocateChunk(chunkBytes());
    // With shift 18, frame 300000 lands in chunk 1 at offset 37856, leaving room for 224288
    // frames.
    int64_t offset = frame & (chunkFrames() - 1);
    *roomFrames = chunkFrames() - offset;
    return _chunks[chunk] + offset * _channelsPlain;
}

void PcmBuffer::Reserve(int64_t frames) {
    if (_channelsPlain <= 0) return;
    int64_t chunks = std::min((std::max<int64_t>(frames, 0) + chunkFrames() - 1) >> _chunkShift, maxChunks());
    for (int64_t i = 0; i < chunks; ++i)
        if (!_chunks[i]) _chunks[i] = AllocateChunk(chunkBytes());
}

void PcmBuffer::Commit(int64_t frames) {
    // A plain load and store suffice because only the producer changes the count.
    _framesReady.store(_framesReady.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

void PcmBuffer::PublishTo(int64_t frames) {
    if (frames > _framesReady.load(std::memory_order_relaxed)) _framesReady.store(frames, std::memory_order_release);
}

bool PcmBuffer::Append(const float* interleaved, int64_t frames) {
    while (frames > 0) {
        int64_t room = 0;
        float* dst = WritePtr(&room);
        // Pieces committed before the buffer filled up stay published.
        if (!dst) return false;
        int64_t n = std::min(room, frames);
        std::memcpy(dst, interleaved, sizeof(float) * n * _channelsPlain);
        Commit(n);
        interleaved += n * _channelsPlain;
        frames -= n;
    }
    return true;
}

void PcmBuffer::Finish(AudioLoadState state) {
    _state.store(state, std::memory_order_release);
}

} // namespace engine
