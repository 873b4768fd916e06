#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/Log.h"

namespace engine::testing {

// A fresh folder for one test's files, under the build tree when ctest runs us.
inline std::filesystem::path ScratchDir() {
    const char* build = std::getenv("TESSALY_BINARY_DIR");
    std::filesystem::path base = build ? std::filesystem::path(build) / "test-scratch" : std::filesystem::temp_directory_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    auto dir = base / "audio" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// 16-bit WAV of interleaved samples in [-1, 1].
inline void WriteWav(const std::filesystem::path& file, const std::vector<double>& samples, int rate, int channels) {
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) pcm[i] = static_cast<int16_t>(samples[i] * 32767);
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
}

// WAV of a sine at `freq` Hz, the same on every channel.
inline void WriteToneWav(const std::filesystem::path& file, double freq, double seconds, int rate, int channels) {
    int64_t frames = static_cast<int64_t>(seconds * rate);
    std::vector<double> samples(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        double v = 0.5 * std::sin(2 * 3.14159265358979 * freq * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(i * channels + c)] = v;
    }
    WriteWav(file, samples, rate, channels);
}

// Encodes a tone with lame; returns the MP3's path. The paths are ours, in the scratch folder.
inline std::filesystem::path MakeToneMp3(const std::filesystem::path& dir, const std::string& name, double freq,
                                         double seconds, int rate, int channels) {
    auto wav = dir / (name + ".wav");
    auto mp3 = dir / (name + ".mp3");
    WriteToneWav(wav, freq, seconds, rate, channels);
    std::string cmd = "lame --quiet -b 128 '" + wav.string() + "' '" + mp3.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return mp3;
}

inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Power of one frequency in a mono signal (Goertzel), normalised by the length.
inline double Goertzel(const std::vector<float>& x, double freq, int rate) {
    double w = 2 * 3.14159265358979 * freq / rate, coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float v : x) {
        double s = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return power / (static_cast<double>(x.size()) * static_cast<double>(x.size()));
}

// The strongest of the candidate frequencies.
inline double DominantOf(const std::vector<float>& mono, const std::vector<double>& candidates, int rate) {
    double best = 0, bestPower = -1;
    for (double f : candidates) {
        double p = Goertzel(mono, f, rate);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

// Frequencies from 100 Hz to 4 kHz in 10 Hz steps: the answer to "which tone is this" to 10 Hz.
inline std::vector<double> ToneGrid() {
    std::vector<double> f;
    for (double x = 100; x <= 4000; x += 10) f.push_back(x);
    return f;
}

inline std::vector<float> LeftChannel(const std::vector<float>& stereo) {
    std::vector<float> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
    return left;
}

inline double Rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// Collects the log lines of every thread (the decoder logs from its own) while it lives.
class LogLines {
public:
    LogLines() {
        Log::SetListener([this](LogLevel, std::string_view line) {
            std::lock_guard lock(_mutex);
            _lines.emplace_back(line);
        });
    }
    ~LogLines() { Log::SetListener(nullptr); }
    bool Contains(std::string_view text) {
        std::lock_guard lock(_mutex);
        for (auto& l : _lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

private:
    std::mutex _mutex;
    std::vector<std::string> _lines;
};

} // namespace engine::testing
