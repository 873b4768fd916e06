#include "tools/import/DecodedSong.h"

#include <chrono>
#include <memory>
#include <thread>

#include "engine/audio/Mp3Decoder.h"
#include "engine/audio/PcmBuffer.h"

namespace tessaly::songs {

DecodedSong DecodeSong(const std::string& bytes, double maxSeconds) {
    DecodedSong song;
    auto pcm = std::make_shared<engine::PcmBuffer>();
    engine::Mp3Decoder::Start(pcm, "import", bytes);
    // The decoder runs on a thread of its own; a file announcing (or reaching) more than the limit is
    // cancelled there.
    bool tooLong = false;
    while (!pcm->isFinal()) {
        const int rate = pcm->rate();
        if (rate > 0) {
            const auto limit = static_cast<std::int64_t>(maxSeconds * rate);
            if (pcm->expectedFrames() > limit || pcm->framesReady() > limit) {
                tooLong = true;
                pcm->cancel.store(true);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (tooLong) {
        song.error = "the song is longer than " + std::to_string(static_cast<int>(maxSeconds / 60)) + " minutes";
        return song;
    }
    if (pcm->state() != engine::AudioLoadState::Loaded) {
        song.error = "the file is not a readable MP3 (damaged, cut short or another format)";
        return song;
    }
    song.rate = pcm->rate();
    song.channels = pcm->channels();
    const std::int64_t frames = pcm->framesReady();
    song.mono.resize(static_cast<std::size_t>(frames));
    for (std::int64_t f = 0; f < frames; ++f) {
        const float* frame = pcm->Frame(f);
        song.mono[static_cast<std::size_t>(f)] = song.channels == 2 ? 0.5f * (frame[0] + frame[1]) : frame[0];
    }
    return song;
}

} // namespace tessaly::songs
