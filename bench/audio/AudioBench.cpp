// Audio figures, printed as `bench <name> <value> <unit>`:
//   audio.decode_x_realtime  seconds of a 3-minute song decoded per second of decoding
//   audio.decode_vs_ffmpeg   ffmpeg's time for the same file divided by ours (same run), the song
//                            split into segments decoded side by side as the game does
//   audio.decode_one_thread_vs_ffmpeg  the same with the whole song on one decoder thread
//   audio.clock_p99_ms       p99 of |source time - device-consumed frames / rate|, sampled at 1 kHz
//                            while the song plays through SDL's disk driver
//   audio.mix_us             mixer cost per 512-frame block with 11 sources playing
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/Mp3Decoder.h"
#include "game/shell/SoundCues.h"
#include "engine/platform/Files.h"
#include "engine/platform/Log.h"

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double SONG_SECONDS = 180;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Three minutes of something song-like: chords of a few partials, a beat, a little noise, so the
// encoder spends bits the way it does on music.
void WriteSongWav(const std::filesystem::path& file) {
    const int rate = 44100;
    const int64_t frames = static_cast<int64_t>(SONG_SECONDS * rate);
    std::vector<int16_t> pcm(static_cast<size_t>(frames * 2));
    const double chords[4][3] = {{261.6, 329.6, 392.0}, {220.0, 261.6, 329.6}, {174.6, 220.0, 261.6}, {196.0, 246.9, 293.7}};
    uint32_t noise = 12345;
    for (int64_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        const double* chord = chords[static_cast<int>(t / 2) % 4];
        double beat = std::fmod(t, 0.5);
        double v = 0;
        for (int k = 0; k < 3; ++k)
            v += 0.15 * std::sin(2 * M_PI * chord[k] * t) + 0.05 * std::sin(2 * M_PI * chord[k] * 2 * t);
        v += 0.3 * std::exp(-beat * 30) * std::sin(2 * M_PI * 60 * t);
        noise = noise * 1664525u + 1013904223u;
        v += 0.02 * (static_cast<double>(noise) / 4294967295.0 - 0.5);
        double pan = 0.5 + 0.3 * std::sin(t);
        pcm[static_cast<size_t>(2 * i)] = static_cast<int16_t>(std::clamp(v * pan, -1.0, 1.0) * 32000);
        pcm[static_cast<size_t>(2 * i + 1)] = static_cast<int16_t>(std::clamp(v * (1 - pan), -1.0, 1.0) * 32000);
    }
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t x) { out.write(reinterpret_cast<const char*>(&x), 4); };
    auto u16 = [&](uint16_t x) { out.write(reinterpret_cast<const char*>(&x), 2); };
    uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), bytes);
}

double DecodeOnce(const std::filesystem::path& mp3, int segments) {
    auto start = Clock::now();
    auto bytes = Files::ReadAll(mp3);
    PcmBuffer pcm;
    int used = 0;
    if (!bytes || !Mp3Decoder::Decode(pcm, "bench", *bytes, segments, &used)) return -1;
    return Seconds(Clock::now() - start);
}

double CommandOnce(const std::string& cmd) {
    auto start = Clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return Seconds(Clock::now() - start);
}

// Best of several rounds, ours and ffmpeg's taking turns so both see the same machine load.
// libmpg123's own command-line decoder is measured too, as the ceiling for a decoder built on it.
void DecodeRounds(const std::filesystem::path& mp3, double* ours, double* oneThread, double* ffmpeg, double* mpg123) {
    const std::string ffmpegCmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -i '" + mp3.string() + "' -f null - 2>/dev/null";
    const std::string mpg123Cmd = "mpg123 -q -t '" + mp3.string() + "' 2>/dev/null";
    *ours = *oneThread = *ffmpeg = *mpg123 = 1e9;
    for (int round = 0; round < 7; ++round) {
        double a = DecodeOnce(mp3, Mp3Decoder::DefaultSegments()), b = CommandOnce(ffmpegCmd),
               c = CommandOnce(mpg123Cmd), d = DecodeOnce(mp3, 1);
        *ours = a < 0 || *ours < 0 ? -1 : std::min(*ours, a);
        *oneThread = d < 0 || *oneThread < 0 ? -1 : std::min(*oneThread, d);
        *ffmpeg = b < 0 || *ffmpeg < 0 ? -1 : std::min(*ffmpeg, b);
        *mpg123 = c < 0 || *mpg123 < 0 ? -1 : std::min(*mpg123, c);
    }
}

// Every block the device asked for: when, and how many frames came before it.
struct Block {
    int64_t ns;
    int64_t before;
    int frames;
};
std::vector<Block> g_blocks;
std::atomic<size_t> g_blockCount { 0 };

void RecordBlock(void*, int64_t ns, int64_t before, int frames) {
    size_t i = g_blockCount.load(std::memory_order_relaxed);
    if (i < g_blocks.size()) {
        g_blocks[i] = {ns, before, frames};
        g_blockCount.store(i + 1, std::memory_order_release);
    }
}

// The device drains each block evenly until the next one is requested: the frames consumed at `ns`.
double ConsumedFrames(size_t blocks, int64_t ns) {
    auto it = std::upper_bound(g_blocks.begin(), g_blocks.begin() + static_cast<long>(blocks), ns,
                               [](int64_t t, const Block& b) { return t < b.ns; });
    if (it == g_blocks.begin()) return 0;
    const Block& b = *(it - 1);
    if (it == g_blocks.begin() + static_cast<long>(blocks)) return -1;   // after the last known block
    double share = static_cast<double>(ns - b.ns) / static_cast<double>(it->ns - b.ns);
    return static_cast<double>(b.before) + share * b.frames;
}

double ClockP99Ms(const std::shared_ptr<AudioClip>& song, double* maxMs) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    g_blocks.assign(20000, {});
    Mixer::Instance().SetRenderObserver(&RecordBlock, nullptr);
    AudioSource source;
    source.SetClip(song);
    source.Play();   // before the device opens: the song starts with the device's first block
    AudioDevice* device = AudioDevice::OpenSdl();
    if (!device || device->isVirtual()) return -1;
    struct Sample {
        int64_t ns;
        double reported;
    };
    std::vector<Sample> samples;
    auto next = Clock::now();
    auto end = next + std::chrono::seconds(8);
    while (Clock::now() < end) {
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
        double t = source.time();
        samples.push_back({Mixer::NowNs(), t});
    }
    AudioDevice::Close();
    Mixer::Instance().SetRenderObserver(nullptr, nullptr);
    size_t blocks = g_blockCount.load(std::memory_order_acquire);
    std::vector<double> errors;
    for (const Sample& s : samples) {
        if (blocks == 0 || s.ns < g_blocks[0].ns) continue;
        double consumed = ConsumedFrames(blocks, s.ns);
        if (consumed < 0) continue;
        errors.push_back(std::abs(s.reported - consumed / Mixer::RATE) * 1000);
    }
    if (errors.empty()) return -1;
    std::sort(errors.begin(), errors.end());
    *maxMs = errors.back();
    return errors[static_cast<size_t>(0.99 * static_cast<double>(errors.size() - 1))];
}

double MixMicros(const std::shared_ptr<AudioClip>& song) {
    std::vector<std::unique_ptr<AudioSource>> sources;
    auto add = [&](std::shared_ptr<AudioClip> clip) {
        auto s = std::make_unique<AudioSource>();
        s->SetClip(std::move(clip));
        s->SetLoop(true);
        s->SetVolume(0.8f);
        s->Play();
        sources.push_back(std::move(s));
    };
    add(song);   // 44.1 kHz stereo, resampled
    for (std::string_view name : tessaly::SoundCues::NAMES) add(tessaly::SoundCues::Make(name));   // 48 kHz mono
    std::vector<float> out(512 * 2);
    for (int i = 0; i < 200; ++i) Mixer::Instance().Render(out.data(), 512);   // warm-up
    const int blocks = 20000;
    auto start = Clock::now();
    for (int i = 0; i < blocks; ++i) Mixer::Instance().Render(out.data(), 512);
    double us = Seconds(Clock::now() - start) * 1e6 / blocks;
    int playing = 0;
    for (auto& s : sources) playing += s->isPlaying() ? 1 : 0;
    if (playing != 11) return -1;
    return us;
}

} // namespace

int main() {
    Log::SetMinLevel(LogLevel::Warning);
    auto dir = std::filesystem::temp_directory_path() / ("tessaly-audio-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto wav = dir / "song.wav";
    auto mp3 = dir / "song.mp3";
    WriteSongWav(wav);
    std::string encode = "lame --quiet -b 192 '" + wav.string() + "' '" + mp3.string() + "'";
    if (std::system(encode.c_str()) != 0) {
        std::fprintf(stderr, "bench audio: lame failed\n");
        return 1;
    }
    int status = 0;
    double ours = 0, oneThread = 0, ffmpeg = 0, mpg123 = 0;
    DecodeRounds(mp3, &ours, &oneThread, &ffmpeg, &mpg123);
    if (ours > 0) std::printf("bench audio.decode_x_realtime %.1f x\n", SONG_SECONDS / ours);
    else status = 1;
    if (ours > 0 && ffmpeg > 0) std::printf("bench audio.decode_vs_ffmpeg %.2f ratio\n", ffmpeg / ours);
    else status = 1;
    if (oneThread > 0 && ffmpeg > 0) std::printf("bench audio.decode_one_thread_vs_ffmpeg %.2f ratio\n", ffmpeg / oneThread);
    if (mpg123 > 0 && ffmpeg > 0) std::printf("bench audio.mpg123_cli_vs_ffmpeg %.2f ratio\n", ffmpeg / mpg123);

    auto song = AudioClip::FromMp3File(mp3);
    if (song->WaitUntilDone(std::chrono::seconds(60)) != AudioLoadState::Loaded) return 1;
    double maxMs = 0;
    double p99 = ClockP99Ms(song, &maxMs);
    if (p99 >= 0) std::printf("bench audio.clock_p99_ms %.3f ms\nbench audio.clock_max_ms %.3f ms\n", p99, maxMs);
    else status = 1;
    double mix = MixMicros(song);
    if (mix >= 0) std::printf("bench audio.mix_us %.2f us\n", mix);
    else status = 1;
    std::fflush(stdout);
    std::filesystem::remove_all(dir);
    return status;
}
