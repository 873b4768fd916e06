#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/audio/Mp3Decoder.h"

namespace engine {

AudioClip::AudioClip(std::string name, int chunkShift)
    : _name(std::move(name)), _pcm(std::make_shared<PcmBuffer>(chunkShift)) {}

AudioClip::~AudioClip() {
    // Nobody can play this clip any more: a decoder still running may stop.
    _pcm->cancel.store(true, std::memory_order_relaxed);
}

std::shared_ptr<AudioClip> AudioClip::FromMp3Bytes(std::string bytes, std::string name) {
    std::shared_ptr<AudioClip> clip(new AudioClip(std::move(name), PcmBuffer::SONG_CHUNK_SHIFT));
    clip->_pcm->MarkLoading();
    Mp3Decoder::Start(clip->_pcm, clip->_name, std::move(bytes));
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromMp3File(const std::filesystem::path& file) {
    std::shared_ptr<AudioClip> clip(new AudioClip(file.stem().string(), PcmBuffer::SONG_CHUNK_SHIFT));
    clip->_pcm->MarkLoading();
    Mp3Decoder::StartFile(clip->_pcm, clip->_name, file);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromPcm(std::vector<float> interleaved, int rate, int channels,
                                              std::string name) {
    int64_t frames = channels > 0 ? static_cast<int64_t>(interleaved.size()) / channels : 0;
    std::shared_ptr<AudioClip> clip(new AudioClip(std::move(name), PcmBuffer::ShiftFor(frames)));
    if (rate <= 0 || channels < 1 || channels > 2) {
        clip->_pcm->Finish(AudioLoadState::Failed);
        return clip;
    }
    clip->_pcm->SetFormat(rate, channels);
    bool fits = clip->_pcm->Append(interleaved.data(), static_cast<int64_t>(interleaved.size()) / channels);
    clip->_pcm->Finish(fits ? AudioLoadState::Loaded : AudioLoadState::Failed);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Streaming(int rate, int channels, std::string name) {
    std::shared_ptr<AudioClip> clip(new AudioClip(std::move(name), PcmBuffer::SONG_CHUNK_SHIFT));
    if (rate <= 0 || channels < 1 || channels > 2) {
        clip->_pcm->Finish(AudioLoadState::Failed);
        return clip;
    }
    clip->_pcm->SetFormat(rate, channels);
    clip->_pcm->MarkLoading();
    return clip;
}

float AudioClip::length() const {
    int rate = _pcm->rate();
    if (rate <= 0) return 0;
    int64_t frames = _pcm->framesReady();
    if (!_pcm->isFinal()) frames = std::max(frames, _pcm->expectedFrames());
    return static_cast<float>(static_cast<double>(frames) / rate);
}

int64_t AudioClip::GetData(float* out, int64_t start, int64_t count) const {
    int64_t ready = _pcm->framesReady();
    int ch = _pcm->channels();
    if (start < 0 || start >= ready || count <= 0 || ch <= 0) return 0;
    int64_t n = std::min(count, ready - start);
    for (int64_t copied = 0; copied < n;) {
        int64_t frame = start + copied;
        int64_t inChunk = _pcm->chunkFrames() - (frame & (_pcm->chunkFrames() - 1));
        int64_t m = std::min(inChunk, n - copied);
        std::memcpy(out + copied * ch, _pcm->Frame(frame), sizeof(float) * m * ch);
        copied += m;
    }
    return n;
}

AudioLoadState AudioClip::WaitUntilDone(std::chrono::milliseconds timeout) const {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!_pcm->isFinal() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return _pcm->state();
}

} // namespace engine
