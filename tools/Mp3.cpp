/*
 * Turns mono float samples into the bytes of a whole MP3 held in memory. One encoder instance is
 * set up under a lock, fed chunk by chunk, flushed, and then asked for its tag frame, which
 * overwrites the start of the output. Both early returns after the instance exists close it first.
 */
#include "tools/Mp3.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "tools/Synth.h"

namespace tessaly::songs {

std::string EncodeMp3(const std::vector<float>& pcm, int kbps) {
    // Setting up the encoder touches shared tables inside the library; encoding itself is per instance.
    static std::mutex setup;
    lame_global_flags* gf = nullptr;
    {
        std::lock_guard lock(setup);
        gf = lame_init();
        if (!gf) return {};
        lame_set_in_samplerate(gf, Synth::SAMPLE_RATE);
        lame_set_out_samplerate(gf, Synth::SAMPLE_RATE);
        lame_set_num_channels(gf, 1);
        lame_set_mode(gf, MONO);
        lame_set_brate(gf, kbps);
        lame_set_VBR(gf, vbr_off);
        lame_set_quality(gf, 7);
        lame_set_bWriteVbrTag(gf, 1);
        if (lame_init_params(gf) < 0) {
            lame_close(gf);
            return {};
        }
    }
    std::string out;
    const int chunk = 1152 * 16;
    // LAME's worst case for one call is 1.25 bytes per sample plus 7200, so a full chunk of 18432
    // samples needs 30240 bytes.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(1.25 * chunk + 7200));
    for (std::size_t at = 0; at < pcm.size(); at += chunk) {
        int n = static_cast<int>(std::min<std::size_t>(chunk, pcm.size() - at));
        // The encoder is set to mono, so the same samples fill the right-channel argument too.
        int written = lame_encode_buffer_ieee_float(gf, pcm.data() + at, pcm.data() + at, n, buffer.data(),
                                                    static_cast<int>(buffer.size()));
        if (written < 0) {
            lame_close(gf);
            return {};
        }
        out.append(reinterpret_cast<char*>(buffer.data()), static_cast<std::size_t>(written));
    }
    int written = lame_encode_flush(gf, buffer.data(), static_cast<int>(buffer.size()));
    if (written > 0) out.append(reinterpret_cast<char*>(buffer.data()), static_cast<std::size_t>(written));
    // The first frame was a placeholder for the Info tag; now that the lengths are known, fill it.
    std::size_t tagSize = lame_get_lametag_frame(gf, buffer.data(), buffer.size());
    // The size check keeps the copy inside `out`.
    if (tagSize > 0 && tagSize <= out.size()) std::memcpy(out.data(), buffer.data(), tagSize);
    lame_close(gf);
    return out;
}

} // namespace tessaly::songs
