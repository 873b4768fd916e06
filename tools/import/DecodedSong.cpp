#include "tools/import/DecodedSong.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tessaly::songs {

namespace {

// The MP3 bytes as a seekable stream for libmpg123, so it reads the Info tag and scans the frames.
struct Memory {
    const std::string* bytes;
    off_t position = 0;
};

mpg123_ssize_t ReadMemory(void* handle, void* out, size_t count) {
    auto* m = static_cast<Memory*>(handle);
    const off_t left = std::max<off_t>(static_cast<off_t>(m->bytes->size()) - m->position, 0);
    const size_t n = std::min(count, static_cast<size_t>(left));
    std::memcpy(out, m->bytes->data() + m->position, n);
    m->position += static_cast<off_t>(n);
    return static_cast<mpg123_ssize_t>(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
    auto* m = static_cast<Memory*>(handle);
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : static_cast<off_t>(m->bytes->size());
    const off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(m->bytes->size())) return -1;
    m->position = target;
    return target;
}

struct HandleDeleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

constexpr const char* UNREADABLE = "the file is not a readable MP3 (damaged, cut short or another format)";

} // namespace

SongStream StreamSong(const std::string& bytes, double maxSeconds, const std::function<void(int rate, std::int64_t frames)>& start,
                      const std::function<void(const float* mono, std::size_t count)>& samples) {
    SongStream out;
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, &err));
    if (!handle) {
        out.error = std::string("decoder: ") + mpg123_plain_strerror(err);
        return out;
    }
    mpg123_handle* mh = handle.get();
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    Memory memory{&bytes};
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_replace_reader_handle(mh, ReadMemory, SeekMemory, nullptr) != MPG123_OK || mpg123_open_handle(mh, &memory) != MPG123_OK ||
        mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 || channels > 2) {
        out.error = UNREADABLE;
        return out;
    }
    // The length from the frame headers alone (or the Info tag), before anything is decoded.
    const off_t announced = mpg123_length(mh);
    if (mpg123_scan(mh) != MPG123_OK) {
        out.error = UNREADABLE;
        return out;
    }
    const off_t scanned = mpg123_length(mh);
    const auto limit = static_cast<std::int64_t>(maxSeconds * static_cast<double>(rate));
    if (std::max<std::int64_t>(scanned, announced) > limit) {
        out.error = "the song is longer than " + std::to_string(static_cast<int>(maxSeconds / 60)) + " minutes";
        return out;
    }
    if (mpg123_seek(mh, 0, SEEK_SET) < 0) {
        out.error = UNREADABLE;
        return out;
    }
    out.rate = static_cast<int>(rate);
    out.channels = channels;
    start(out.rate, std::max<std::int64_t>(scanned, 0));
    std::vector<float> block(4608 * 2), mono(block.size());
    for (;;) {
        size_t done = 0;
        const int ret = mpg123_read(mh, block.data(), block.size() * sizeof(float), &done);
        const size_t frames = done / sizeof(float) / static_cast<size_t>(channels);
        if (frames > 0) {
            if (out.frames + static_cast<std::int64_t>(frames) > limit) {
                out.error = "the song is longer than " + std::to_string(static_cast<int>(maxSeconds / 60)) + " minutes";
                return out;
            }
            for (size_t f = 0; f < frames; ++f)
                mono[f] = channels == 2 ? 0.5f * (block[2 * f] + block[2 * f + 1]) : block[f];
            samples(mono.data(), frames);
            out.frames += static_cast<std::int64_t>(frames);
        }
        if (ret == MPG123_DONE) break;
        if (ret == MPG123_NEW_FORMAT) {
            long r = 0;
            int c = 0, e = 0;
            if (mpg123_getformat(mh, &r, &c, &e) != MPG123_OK || r != rate || c != channels) {
                out.error = UNREADABLE;
                return out;
            }
            continue;
        }
        if (ret != MPG123_OK) {
            out.error = UNREADABLE;
            return out;
        }
    }
    // With an encoder's Info tag the frames are counted, so a cut end shows.
    long encoderDelay = -1;
    double unused = 0;
    const bool tagCounts = mpg123_getstate2(mh, MPG123_ENC_DELAY, &encoderDelay, &unused) == MPG123_OK && encoderDelay >= 0;
    if (out.frames == 0 || (tagCounts && announced > 0 && out.frames + 1152 < announced)) out.error = UNREADABLE;
    return out;
}

DecodedSong DecodeSong(const std::string& bytes, double maxSeconds) {
    DecodedSong song;
    const SongStream s = StreamSong(
        bytes, maxSeconds, [&](int rate, std::int64_t) { song.rate = rate; },
        [&](const float* mono, std::size_t count) { song.mono.insert(song.mono.end(), mono, mono + count); });
    song.channels = s.channels;
    song.error = s.error;
    if (!s.ok()) song.mono.clear();
    return song;
}

} // namespace tessaly::songs
