// Feeds arbitrary bytes to the MP3 decoder, as a downloaded song would reach it: the decode loads
// or fails, never crashes, and what it loads is whole frames of the announced format.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/audio/Mp3Decoder.h"
#include "engine/audio/PcmBuffer.h"

namespace {
tessaly::fuzz::QuietLog quiet;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tessaly::fuzz::Check;
    // Small chunks: a fuzz input decodes to seconds at most.
    engine::PcmBuffer pcm(12);
    const bool loaded = engine::Mp3Decoder::Decode(pcm, "fuzz.mp3", std::string(tessaly::fuzz::Text(data, size)),
                                                   engine::Mp3Decoder::DefaultSegments(), nullptr);
    Check(loaded == (pcm.state() == engine::AudioLoadState::Loaded));
    Check(loaded || pcm.state() == engine::AudioLoadState::Failed);
    Check(pcm.framesReady() >= 0 && pcm.framesReady() <= engine::PcmBuffer::MAX_FRAMES);
    if (loaded) Check(pcm.channels() >= 1 && pcm.channels() <= 2 && pcm.rate() > 0);
    return 0;
}
