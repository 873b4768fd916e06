/*
 * Feeds AudioClip generated MP3 tones, broken input and raw samples, then checks the load state,
 * format and audio that come out. MP3 decoding is asynchronous, so those tests call WaitUntilDone
 * before they read anything else. The tone tests measure pitch on samples from the middle of the
 * clip, while the failure tests also listen to the log. The PCM tests need no wait, because the
 * state is settled when FromPcm or Finish returns.
 */
#include "engine/audio/AudioClip.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/audio/AudioTestSupport.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using testing::DominantOf;
using testing::LogLines;
using testing::MakeToneMp3;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::ToneGrid;

// The middle of the clip, one channel.
std::vector<float> MiddleSecond(const AudioClip& clip) {
    // The clip must last at least a second: start is half a second before the midpoint and would
    // be negative for a shorter one. With 88200 frames at 44100 Hz it is 44100 - 22050 = 22050.
    int rate = clip.frequency(), ch = clip.channels();
    int64_t start = clip.samples() / 2 - rate / 2;
    std::vector<float> frames(static_cast<size_t>(rate * ch));
    int64_t got = clip.GetData(frames.data(), start, rate / 2 * 2);
    std::vector<float> mono(static_cast<size_t>(got));
    // GetData counts frames but fills interleaved samples, so a step of ch picks the first
    // channel.
    for (int64_t i = 0; i < got; ++i) mono[static_cast<size_t>(i)] = frames[static_cast<size_t>(i * ch)];
    return mono;
}

struct ToneCase {
    const char* name;
    double freq;
    double seconds;
    int rate;
    int channels;
    bool fromFile;
};

class Mp3Decode : public ::testing::TestWithParam<ToneCase> {};

TEST_P(Mp3Decode, HasTheToneAndTheLengthOfTheEncodedSignal) {
    const ToneCase& c = GetParam();
    auto dir = ScratchDir();
    auto mp3 = MakeToneMp3(dir, c.name, c.freq, c.seconds, c.rate, c.channels);
    // The name check holds on both paths: the bytes are given c.name outright, and the file
    // written by MakeToneMp3 has it as its stem.
    auto clip = c.fromFile ? AudioClip::FromMp3File(mp3) : AudioClip::FromMp3Bytes(ReadBytes(mp3), c.name);

    ASSERT_EQ(clip->WaitUntilDone(20s), AudioLoadState::Loaded);
    EXPECT_EQ(clip->name(), c.name);
    EXPECT_EQ(clip->frequency(), c.rate);
    EXPECT_EQ(clip->channels(), c.channels);
    // The encoder's delay and padding are removed: the length is the signal's, to one MP3 frame.
    EXPECT_NEAR(clip->length(), c.seconds, 1152.0 / c.rate);
    // Exact equality works because DominantOf returns one of the grid's own values. A new case
    // therefore needs a frequency that is a multiple of 10 between 100 and 4000.
    EXPECT_DOUBLE_EQ(DominantOf(MiddleSecond(*clip), ToneGrid(), c.rate), c.freq);
}

INSTANTIATE_TEST_SUITE_P(Tones, Mp3Decode,
                         ::testing::Values(ToneCase{"a440_mono_44k", 440, 2.0, 44100, 1, false},
                                           ToneCase{"b1000_stereo_48k", 1000, 3.0, 48000, 2, false},
                                           ToneCase{"c660_mono_32k_file", 660, 1.5, 32000, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BrokenCase {
    const char* name;
    // Makes the input in `dir` from a good MP3; returns its path.
    std::filesystem::path (*make)(const std::filesystem::path& dir, const std::filesystem::path& good);
};

// The temporary stream closes at the end of the statement, so the file is complete before a
// decoder opens it.
void Write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

const BrokenCase BROKEN[] = {
    {"truncated",
     [](const std::filesystem::path& dir, const std::filesystem::path& good) {
         std::string bytes = ReadBytes(good);
         // Half of a valid MP3 has to fail as a whole, not load as a shorter clip.
         Write(dir / "truncated.mp3", bytes.substr(0, bytes.size() / 2));
         return dir / "truncated.mp3";
     }},
    {"text",
     [](const std::filesystem::path& dir, const std::filesystem::path&) {
         std::string text;
         // 2000 lines of 42 bytes make 84000 bytes, so this input can't fail merely for being
         // short.
         for (int i = 0; i < 2000; ++i) text += "This is not a song, just words on a line.\n";
         Write(dir / "text.mp3", text);
         return dir / "text.mp3";
     }},
    {"empty",
     [](const std::filesystem::path& dir, const std::filesystem::path&) {
         Write(dir / "empty.mp3", "");
         return dir / "empty.mp3";
     }},
    {"missing", [](const std::filesystem::path& dir, const std::filesystem::path&) { return dir / "missing.mp3"; }},
};

TEST(Mp3DecodeFailure, DamagedOrForeignInputFailsWithALogLine) {
    auto dir = ScratchDir();
    auto good = MakeToneMp3(dir, "good", 440, 4.0, 44100, 1);
    for (const BrokenCase& c : BROKEN) {
        SCOPED_TRACE(c.name);
        // A new listener for each case keeps lines from earlier cases out of the check below.
        LogLines log;
        auto file = c.make(dir, good);
        auto clip = AudioClip::FromMp3File(file);
        // The log is checked as soon as this returns, so the decoder has to write its line before
        // it publishes Failed.
        EXPECT_EQ(clip->WaitUntilDone(20s), AudioLoadState::Failed);
        std::string line = file.stem().string();
        line.insert(0, 1, '"').append("\" failed to load");
        EXPECT_TRUE(log.Contains(line));
    }
}

TEST(Mp3DecodeFailure, BytesThatAreNotMp3FailToo) {
    LogLines log;
    // The PNG signature, followed by 5000 zero bytes.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    png += std::string(5000, '\0');
    auto clip = AudioClip::FromMp3Bytes(png, "picture");
    EXPECT_EQ(clip->WaitUntilDone(20s), AudioLoadState::Failed);
    EXPECT_EQ(clip->length(), 0.0f);
    EXPECT_TRUE(log.Contains("\"picture\" failed to load"));
}

TEST(PcmClip, ReportsItsFormatAndRejectsABadOne) {
    // 48000 interleaved samples on 2 channels are 24000 frames, which last one second at 24000 Hz.
    auto clip = AudioClip::FromPcm(std::vector<float>(48000, 0.1f), 24000, 2, "half");
    EXPECT_EQ(clip->loadState(), AudioLoadState::Loaded);
    EXPECT_EQ(clip->samples(), 24000);
    EXPECT_FLOAT_EQ(clip->length(), 1.0f);

    // A bad format still yields a clip object, in the Failed state, so callers can query it
    // without a null check.
    EXPECT_EQ(AudioClip::FromPcm({0.1f}, 0, 1, "no rate")->loadState(), AudioLoadState::Failed);
    EXPECT_EQ(AudioClip::FromPcm({0.1f}, 48000, 3, "three channels")->loadState(), AudioLoadState::Failed);
}

TEST(PcmClip, ReadsAcrossChunkBoundaries) {
    // A streaming clip longer than two storage chunks, with a ramp so every frame is distinct.
    const int64_t chunk = int64_t{1} << PcmBuffer::SONG_CHUNK_SHIFT;
    const int64_t frames = chunk * 2 + 100;
    std::vector<float> ramp(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) ramp[static_cast<size_t>(i)] = static_cast<float>(i);
    auto clip = AudioClip::Streaming(48000, 1, "ramp");
    ASSERT_TRUE(clip->Append(ramp.data(), 1000));
    // Continues the ramp from frame 1000 and runs past the end of the second chunk, so one append
    // has to be split over storage chunks.
    ASSERT_TRUE(clip->Append(ramp.data() + 1000, frames - 1000));
    clip->Finish(AudioLoadState::Loaded);
    std::vector<float> out(300);
    // 300 frames from here put 150 on each side of the first chunk boundary.
    int64_t start = chunk - 150;
    ASSERT_EQ(clip->GetData(out.data(), start, 300), 300);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<float>(start + i));
    // Ten frames are left, so the read is cut short and returns the count it delivered.
    EXPECT_EQ(clip->GetData(out.data(), frames - 10, 300), 10);
}

} // namespace
} // namespace engine
