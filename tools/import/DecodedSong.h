#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaly::songs {

// What a streamed decode found out about the song.
struct SongStream {
    int rate = 0;
    int channels = 0;
    std::int64_t frames = 0;   // samples of one channel handed on
    std::string error;         // empty when decoded to the end
    bool ok() const { return error.empty(); }
    double seconds() const { return rate > 0 ? static_cast<double>(frames) / rate : 0; }
};

// Decodes MP3 `bytes` with libmpg123 (gapless, any rate, mono or stereo) and hands the samples on,
// mixed down to mono, a block at a time as they decode: `start` once with the rate and the length in samples (from the frame headers), then `samples`
// for each block, so nothing holds the whole song's samples. The frame headers are read first, so a
// song longer than `maxSeconds` is refused from its length before a sample is decoded.
SongStream StreamSong(const std::string& bytes, double maxSeconds, const std::function<void(int rate, std::int64_t frames)>& start,
                      const std::function<void(const float* mono, std::size_t count)>& samples);

// A song's samples, decoded with StreamSong and kept whole (for short songs and measurements).
struct DecodedSong {
    std::vector<float> mono;
    int rate = 0;
    int channels = 0;
    std::string error;   // empty when decoded
    bool ok() const { return error.empty(); }
    double seconds() const { return rate > 0 ? static_cast<double>(mono.size()) / rate : 0; }
};
DecodedSong DecodeSong(const std::string& bytes, double maxSeconds);

} // namespace tessaly::songs
