#pragma once
#include <string>
#include <vector>

namespace tessaly::songs {

// Encodes mono PCM at Synth::SAMPLE_RATE to a constant-bit-rate MP3 with an Info tag that records
// the encoder delay and padding, so that gapless decoders (libmpg123 by default) start the audio at
// sample 0 and chart times match what is heard. Returns the file bytes, empty on failure.
std::string EncodeMp3(const std::vector<float>& pcm, int kbps = 96);

} // namespace tessaly::songs
