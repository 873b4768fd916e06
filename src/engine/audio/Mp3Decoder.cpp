#include "engine/audio/Mp3Decoder.h"

#include <mpg123.h>
#include <sched.h>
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
#include "engine/routine/Workers.h"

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
        // The decode counts as real work in flight until the buffer is finished.
        _threads.push_back({std::thread([job = std::move(job), done, task = Workers::Task()] {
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

using Handle = std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)>;

void CloseHandle(mpg123_handle* h) {
    mpg123_close(h);
    mpg123_delete(h);
}

// A decoder over `stream` with our settings: quiet, gapless (the encoder's delay and padding are cut),
// float output at the stream's own rate (the mixer resamples). Null with `why` set when it cannot open.
Handle OpenStream(MemoryStream* stream, std::string* why) {
    int err = MPG123_OK;
    mpg123_handle* raw = mpg123_new(nullptr, &err);
    if (!raw) {
        *why = std::string("decoder: ") + mpg123_plain_strerror(err);
        return Handle(nullptr, CloseHandle);
    }
    Handle mh(raw, CloseHandle);
    mpg123_param(raw, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // A segment that starts midway decodes this many frames before its first kept one and drops
    // their samples: enough for the bit reservoir and the synthesis history to be what a decode from
    // the start has there, so the samples match it exactly.
    mpg123_param(raw, MPG123_PREFRAMES, 10, 0);
    mpg123_format_none(raw);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(raw, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_replace_reader_handle(raw, ReadMemory, SeekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(raw, stream) != MPG123_OK) {
        *why = std::string("open: ") + mpg123_strerror(raw);
        return Handle(nullptr, CloseHandle);
    }
    return mh;
}

bool SameFormat(mpg123_handle* mh, long rate, int channels) {
    long r = 0;
    int c = 0, e = 0;
    return mpg123_getformat(mh, &r, &c, &e) == MPG123_OK && r == rate && c == channels;
}

// Decodes from the handle's position, output frame `from`, into the buffer until output frame
// `until` (negative: the stream's end). The decoder's own thread publishes as it goes so a clip
// plays while it decodes; helpers leave that to it. Returns the reason of a failure, empty when fine;
// `*end` is the frame after the last one written.
std::string DecodeRange(mpg123_handle* mh, PcmBuffer& pcm, int64_t from, int64_t until, long rate, int channels,
                        bool publish, const std::atomic<bool>& stop, int64_t* end) {
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(channels);
    int64_t at = from;
    *end = at;
    while (until < 0 || at < until) {
        if (pcm.cancel.load(std::memory_order_relaxed) || stop.load(std::memory_order_relaxed)) return "cancelled";
        int64_t room = 0;
        float* dst = pcm.WritePtrAt(at, &room);
        if (!dst) return "too long";
        if (until >= 0) room = std::min(room, until - at);
        size_t done = 0;
        int ret = mpg123_read(mh, dst, static_cast<size_t>(room) * frameBytes, &done);
        at += static_cast<int64_t>(done / frameBytes);
        *end = at;
        if (publish) pcm.PublishTo(at);
        if (ret == MPG123_OK) continue;
        if (ret == MPG123_DONE) {
            if (until >= 0) return "damaged stream: it ends at frame " + std::to_string(at) + " of " + std::to_string(until);
            break;
        }
        if (ret == MPG123_NEW_FORMAT) {
            if (SameFormat(mh, rate, channels)) continue;
            return "the stream changes its format midway";
        }
        return std::string("damaged stream: ") + mpg123_strerror(mh);
    }
    return {};
}

// A long song is cut at MPEG frame boundaries into segments decoded side by side. The decoder's own
// thread decodes the first segment, publishing as it goes; each further segment has a decoder
// handle of its own, seeked to its first frame, on a helper thread that writes straight into the
// buffer. A segment is at least this many MPEG frames (1.5 s at 44.1 kHz), so the frames each one
// decodes in advance cost little.
constexpr off_t MIN_SEGMENT_FRAMES = 64;
constexpr int MAX_SEGMENTS = 4;

struct Segment {
    MemoryStream stream;
    Handle handle { nullptr, CloseHandle };
    int64_t start = 0;   // first output frame
    int64_t end = 0;     // after the last frame written
    std::string error;
    std::thread thread;
};

// The helper segments; they stop and are joined whenever the decode ends, a failure included.
class Segments {
public:
    ~Segments() { StopAndJoin(); }
    std::vector<std::unique_ptr<Segment>> list;
    std::atomic<bool> stop { false };
    void StopAndJoin() {
        stop.store(true, std::memory_order_relaxed);
        for (auto& s : list)
            if (s->thread.joinable()) s->thread.join();
    }
};

// Splits the stream into up to `maxSegments` segments: scans every frame header (cheap next to
// decoding) for the frame count and a seek index, then opens and seeks one handle per later segment.
// Leaves the list empty when the song is short or anything about the split looks wrong; the
// decoder's own thread then decodes it all, as it would anyway.
void PlanSegments(const std::string& bytes, long rate, int channels, int maxSegments, Segments* out) {
    maxSegments = std::min(maxSegments, MAX_SEGMENTS);
    if (maxSegments < 2) return;
    MemoryStream scanStream{&bytes};
    std::string why;
    Handle scan = OpenStream(&scanStream, &why);
    if (!scan || !SameFormat(scan.get(), rate, channels) || mpg123_scan(scan.get()) != MPG123_OK) return;
    off_t frames = mpg123_framelength(scan.get());
    off_t* offsets = nullptr;
    off_t step = 0;
    size_t fill = 0;
    if (frames <= 0 || mpg123_index(scan.get(), &offsets, &step, &fill) != MPG123_OK || fill == 0) return;
    std::vector<off_t> index(offsets, offsets + fill);
    int count = static_cast<int>(std::min<off_t>(maxSegments, frames / MIN_SEGMENT_FRAMES));
    std::vector<std::unique_ptr<Segment>> list;
    int64_t previous = 0;
    for (int k = 1; k < count; ++k) {
        auto s = std::make_unique<Segment>();
        s->stream.bytes = &bytes;
        s->handle = OpenStream(&s->stream, &why);
        if (!s->handle || !SameFormat(s->handle.get(), rate, channels) ||
            mpg123_set_index(s->handle.get(), index.data(), step, fill) != MPG123_OK)
            return;
        off_t first = frames * k / count;
        if (mpg123_seek_frame(s->handle.get(), first, SEEK_SET) != first) return;
        s->start = mpg123_tell(s->handle.get());
        if (s->start <= previous) return;
        previous = s->start;
        list.push_back(std::move(s));
    }
    out->list = std::move(list);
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

int Mp3Decoder::DefaultSegments() {
    // The cores this process may run on (a container or taskset can hold fewer than the machine has).
    int cores = static_cast<int>(std::thread::hardware_concurrency());
#ifndef __EMSCRIPTEN__   // a browser has no affinity: its count is the page's workers
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) cores = CPU_COUNT(&set);
#endif
    return std::clamp(cores, 1, MAX_SEGMENTS);
}

bool Mp3Decoder::Decode(PcmBuffer& pcm, const std::string& name, const std::string& bytes) {
    return Decode(pcm, name, bytes, DefaultSegments(), nullptr);
}

bool Mp3Decoder::Decode(PcmBuffer& pcm, const std::string& name, const std::string& bytes, int maxSegments,
                        int* segmentsUsed) {
    if (segmentsUsed) *segmentsUsed = 0;
    MemoryStream stream{&bytes};
    std::string why;
    Handle head = OpenStream(&stream, &why);
    if (!head) return Fail(pcm, name, why);
    mpg123_handle* mh = head.get();

    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 || channels > 2)
        return Fail(pcm, name, "no MPEG audio frames found");
    pcm.SetFormat(static_cast<int>(rate), channels);
    // With a Xing/LAME header this is exact; otherwise an estimate from the size, or unknown.
    off_t announced = mpg123_length(mh);
    if (announced > 0) pcm.SetExpectedFrames(announced);

    Segments helpers;
    PlanSegments(bytes, rate, channels, maxSegments, &helpers);
    if (!helpers.list.empty()) {
        // Every chunk two segments share exists before anyone writes; past the last segment's start
        // only its helper writes.
        pcm.Reserve(helpers.list.back()->start + 1);
        for (size_t k = 0; k < helpers.list.size(); ++k) {
            Segment* s = helpers.list[k].get();
            int64_t until = k + 1 < helpers.list.size() ? helpers.list[k + 1]->start : -1;
            s->thread = std::thread([s, until, rate, channels, &pcm, &helpers] {
                s->error = DecodeRange(s->handle.get(), pcm, s->start, until, rate, channels, false, helpers.stop, &s->end);
            });
        }
    }
    if (segmentsUsed) *segmentsUsed = 1 + static_cast<int>(helpers.list.size());

    int64_t decoded = 0;
    int64_t until = helpers.list.empty() ? -1 : helpers.list.front()->start;
    std::string error = DecodeRange(mh, pcm, 0, until, rate, channels, true, helpers.stop, &decoded);
    if (!error.empty()) return Fail(pcm, name, error);
    // The later segments join in order; each is published once its helper is done.
    for (auto& s : helpers.list) {
        s->thread.join();
        if (!s->error.empty()) return Fail(pcm, name, s->error);
        pcm.PublishTo(s->end);
        decoded = s->end;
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
