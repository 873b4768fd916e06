#include "engine/audio/PcmBuffer.h"

#include <algorithm>
#include <cstring>

namespace engine {

PcmBuffer::PcmBuffer() : _chunks(new float*[MAX_CHUNKS]()) {}

PcmBuffer::~PcmBuffer() {
    for (int64_t i = 0; i < MAX_CHUNKS && _chunks[i]; ++i) delete[] _chunks[i];
}

void PcmBuffer::SetFormat(int rate, int channels) {
    _channelsPlain = channels;
    _channels.store(channels, std::memory_order_release);
    _rate.store(rate, std::memory_order_release);
}

float* PcmBuffer::WritePtr(int64_t* roomFrames) {
    int64_t end = _framesReady.load(std::memory_order_relaxed);
    int64_t chunk = end >> CHUNK_SHIFT;
    if (chunk >= MAX_CHUNKS || _channelsPlain <= 0) {
        *roomFrames = 0;
        return nullptr;
    }
    if (!_chunks[chunk]) _chunks[chunk] = new float[CHUNK_FRAMES * _channelsPlain];
    int64_t offset = end & (CHUNK_FRAMES - 1);
    *roomFrames = CHUNK_FRAMES - offset;
    return _chunks[chunk] + offset * _channelsPlain;
}

void PcmBuffer::Commit(int64_t frames) {
    _framesReady.store(_framesReady.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

bool PcmBuffer::Append(const float* interleaved, int64_t frames) {
    while (frames > 0) {
        int64_t room = 0;
        float* dst = WritePtr(&room);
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
