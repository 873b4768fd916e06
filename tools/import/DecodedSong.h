#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tessaly::songs {

// A song's samples, decoded with the game's own MP3 decoder and mixed down to mono.
struct DecodedSong {
    std::vector<float> mono;
    int rate = 0;
    int channels = 0;
    std::string error;   // empty when decoded
    bool ok() const { return error.empty(); }
    double seconds() const { return rate > 0 ? static_cast<double>(mono.size()) / rate : 0; }
};

// Decodes MP3 `bytes`; a file longer than `maxSeconds` is refused as soon as its length shows,
// before its samples fill memory.
DecodedSong DecodeSong(const std::string& bytes, double maxSeconds);

} // namespace tessaly::songs
