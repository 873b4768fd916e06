#include "engine/audio/Mp3Decoder.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/platform/Files.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

// The MP3 bytes seen by libmpg123 as a seekable stream, so it can read the length from the
// stream's header and skip the encoder's padding.
struct MemoryStream {
    const std::string* bytes;
    off_t position = 0;
};

mpg123_ssize_t ReadMemory(void* handle, void* out, size_t count) {
    auto* s = static_cast<MemoryStream*>(handle);
    off_t left = static_cast<off_t>(s->bytes->size()) - s->position;
    size_t n = std::min(count, static_cast<size_t>(std::max<off_t>(left, 0)));
    std::memcpy(out, s->bytes->data() + s->position, n);
    s->position += static_cast<off_t>(n);
    return static_cast<mpg123_ssize_t>(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(handle);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : static_cast<off_t>(s->bytes->size());
    off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(s->bytes->size())) return -1;
    s->position = target;
    return target;
}

// Decoder threads still running; joined at exit after they are told to stop.
class DecoderThreads {
public:
    void Run(std::shared_ptr<PcmBuffer> pcm, std::function<void()> job) {
        std::lock_guard lock(_mutex);
        Prune();
        auto done = std::make_shared<std::atomic<bool>>(false);
        _threads.push_back({std::thread([job = std::move(job), done] {
                                job();
                                done->store(true, std::memory_order_release);
                            }),
                            done, pcm});
    }
    ~DecoderThreads() {
        std::lock_guard lock(_mutex);
        for (auto& t : _threads) {
            if (auto pcm = t.pcm.lock()) pcm->cancel.store(true);
        }
        for (auto& t : _threads) t.thread.join();
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        std::weak_ptr<PcmBuffer> pcm;
    };
    void Prune() {
        for (auto it = _threads.begin(); it != _threads.end();) {
            if (it->done->load(std::memory_order_acquire)) {
                it->thread.join();
                it = _threads.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::mutex _mutex;
    std::vector<Entry> _threads;
};

DecoderThreads& Threads() {
    static DecoderThreads threads;
    return threads;
}

bool Fail(PcmBuffer& pcm, const std::string& name, const std::string& why) {
    Log::Error("Audio clip \"" + name + "\" failed to load: " + why);
    pcm.Finish(AudioLoadState::Failed);
    return false;
}

} // namespace

void Mp3Decoder::Start(std::shared_ptr<PcmBuffer> pcm, std::string name, std::string bytes) {
    Threads().Run(pcm, [pcm, name = std::move(name), bytes = std::move(bytes)] { Decode(*pcm, name, bytes); });
}

void Mp3Decoder::StartFile(std::shared_ptr<PcmBuffer> pcm, std::string name, std::filesystem::path file) {
    Threads().Run(pcm, [pcm, name = std::move(name), file = std::move(file)] {
        auto bytes = Files::ReadAll(file);
        if (!bytes) {
            Fail(*pcm, name, "cannot read " + file.string());
            return;
        }
        Decode(*pcm, name, *bytes);
    });
}

bool Mp3Decoder::Decode(PcmBuffer& pcm, const std::string& name, const std::string& bytes) {
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return Fail(pcm, name, std::string("decoder: ") + mpg123_plain_strerror(err));
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> guard(mh, [](mpg123_handle* h) {
        mpg123_close(h);
        mpg123_delete(h);
    });

    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // Float output at the stream's own rate; the mixer resamples.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    MemoryStream stream{&bytes};
    if (mpg123_replace_reader_handle(mh, ReadMemory, SeekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &stream) != MPG123_OK)
        return Fail(pcm, name, std::string("open: ") + mpg123_strerror(mh));

    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 || channels > 2)
        return Fail(pcm, name, "no MPEG audio frames found");
    pcm.SetFormat(static_cast<int>(rate), channels);
    // With a Xing/LAME header this is exact; otherwise an estimate from the size, or unknown.
    off_t announced = mpg123_length(mh);
    if (announced > 0) pcm.SetExpectedFrames(announced);

    const size_t frameBytes = sizeof(float) * channels;
    int64_t decoded = 0;
    for (;;) {
        if (pcm.cancel.load(std::memory_order_relaxed)) return Fail(pcm, name, "cancelled");
        int64_t room = 0;
        float* dst = pcm.WritePtr(&room);
        if (!dst) return Fail(pcm, name, "too long");
        size_t done = 0;
        int ret = mpg123_read(mh, dst, static_cast<size_t>(room) * frameBytes, &done);
        int64_t frames = static_cast<int64_t>(done / frameBytes);
        if (frames > 0) {
            pcm.Commit(frames);
            decoded += frames;
        }
        if (ret == MPG123_OK) continue;
        if (ret == MPG123_DONE) break;
        if (ret == MPG123_NEW_FORMAT) {
            long r = 0;
            int c = 0, e = 0;
            mpg123_getformat(mh, &r, &c, &e);
            if (r == rate && c == channels) continue;
            return Fail(pcm, name, "the stream changes its format midway");
        }
        return Fail(pcm, name, std::string("damaged stream: ") + mpg123_strerror(mh));
    }
    if (decoded == 0) return Fail(pcm, name, "no MPEG audio frames found");
    // A stream with an encoder's info tag counts its frames, so a missing end (a cut download) shows.
    // Without the tag the length is only estimated from the size and is not trusted for this.
    long encoderDelay = -1;
    double unused = 0;
    bool tagCounts = mpg123_getstate2(mh, MPG123_ENC_DELAY, &encoderDelay, &unused) == MPG123_OK && encoderDelay >= 0;
    if (tagCounts && announced > 0 && decoded + 1152 < announced)
        return Fail(pcm, name,
                    "truncated: " + std::to_string(decoded) + " of " + std::to_string(announced) + " frames");
    pcm.SetExpectedFrames(decoded);
    pcm.Finish(AudioLoadState::Loaded);
    return true;
}

} // namespace engine
