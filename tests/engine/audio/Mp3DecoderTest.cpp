#include "engine/audio/Mp3Decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/audio/AudioTestSupport.h"

namespace engine {
namespace {

using testing::LogLines;
using testing::ReadBytes;
using testing::ScratchDir;

// A C major chord that swells with the beat, a little different on each channel, so the encoder's
// bit reservoir and stereo modes change from frame to frame.
std::filesystem::path MakeChordMp3(const std::filesystem::path& dir, const std::string& name, const std::string& lameArgs,
                                   double seconds, int rate, int channels) {
    const double chord[3] = {261.63, 329.63, 392.0};
    int64_t frames = static_cast<int64_t>(seconds * rate);
    std::vector<double> samples(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 2 * t);
        for (int c = 0; c < channels; ++c) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += 0.2 * std::sin(2 * M_PI * chord[k] * (1 + 0.002 * c) * t + k);
            samples[static_cast<size_t>(i * channels + c)] = swell * v;
        }
    }
    auto wav = dir / (name + ".wav");
    auto mp3 = dir / (name + ".mp3");
    testing::WriteWav(wav, samples, rate, channels);
    std::string cmd = "lame --quiet " + lameArgs + " '" + wav.string() + "' '" + mp3.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return mp3;
}

std::vector<float> AllSamples(const PcmBuffer& pcm) {
    std::vector<float> out;
    for (int64_t f = 0; f < pcm.framesReady(); ++f) out.insert(out.end(), pcm.Frame(f), pcm.Frame(f) + pcm.channels());
    return out;
}

struct SplitCase {
    const char* name;
    const char* lameArgs;
    double seconds;
    int rate;
    int channels;
    int segments;   // what a decode allowed four segments uses
};

class Mp3Segments : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Mp3Segments, ASongDecodedInSegmentsEqualsOneDecodedStartToEnd) {
    const SplitCase& c = GetParam();
    auto dir = ScratchDir();
    std::string bytes = ReadBytes(MakeChordMp3(dir, c.name, c.lameArgs, c.seconds, c.rate, c.channels));

    PcmBuffer whole, parts;
    int wholeUsed = 0, partsUsed = 0;
    ASSERT_TRUE(Mp3Decoder::Decode(whole, c.name, bytes, 1, &wholeUsed));
    ASSERT_TRUE(Mp3Decoder::Decode(parts, c.name, bytes, 4, &partsUsed));
    EXPECT_EQ(wholeUsed, 1);
    EXPECT_EQ(partsUsed, c.segments);
    EXPECT_EQ(parts.state(), AudioLoadState::Loaded);
    EXPECT_EQ(parts.rate(), c.rate);
    EXPECT_EQ(parts.channels(), c.channels);
    EXPECT_EQ(parts.expectedFrames(), parts.framesReady());

    ASSERT_EQ(parts.framesReady(), whole.framesReady());
    // The signal's length, give or take the encoder's delay and padding that an untagged stream keeps.
    EXPECT_NEAR(static_cast<double>(parts.framesReady()) / c.rate, c.seconds, 3 * 1152.0 / c.rate);
    std::vector<float> a = AllSamples(whole), b = AllSamples(parts);
    float worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        float d = std::abs(a[i] - b[i]);
        if (d > worst) {
            worst = d;
            worstAt = i;
        }
    }
    // Within one step of 16-bit audio anywhere, segment joins included.
    EXPECT_LE(worst, 1.0f / 32768) << "at frame " << worstAt / static_cast<size_t>(c.channels);
    EXPECT_GT(testing::Rms(a), 0.05);   // the comparison is of sound, not of silence
}

INSTANTIATE_TEST_SUITE_P(Songs, Mp3Segments,
                         ::testing::Values(SplitCase{"cbr_stereo_44k", "-b 128", 8.0, 44100, 2, 4},
                                           SplitCase{"vbr_stereo_48k", "-V 2", 8.0, 48000, 2, 4},
                                           // MPEG-2 frames of 576 samples, no encoder tag to cut the delay.
                                           SplitCase{"untagged_mono_22k", "-t -b 48", 12.0, 22050, 1, 4},
                                           // Too short to split: one decoder does it all.
                                           SplitCase{"short_stereo_44k", "-b 128", 1.0, 44100, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mp3Segments, ACutSongStillFailsWithALogLine) {
    auto dir = ScratchDir();
    std::string bytes = ReadBytes(MakeChordMp3(dir, "cut", "-b 128", 10.0, 44100, 2));
    // Cut in the middle of a frame at 60 %: enough left for several segments.
    std::string cut = bytes.substr(0, bytes.size() * 3 / 5 + 7);
    for (int segments : {1, 4}) {
        SCOPED_TRACE(segments);
        LogLines log;
        PcmBuffer pcm;
        int used = 0;
        EXPECT_FALSE(Mp3Decoder::Decode(pcm, "cut", cut, segments, &used));
        EXPECT_EQ(pcm.state(), AudioLoadState::Failed);
        EXPECT_TRUE(log.Contains("\"cut\" failed to load: truncated"));
        if (segments > 1) {
            EXPECT_GT(used, 1);
        }
    }
}

} // namespace
} // namespace engine
