#include "IgnoreLeaks.h"
#include "engine/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/VirtualAudioDevice.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/routine/Workers.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using testing::DominantOf;
using testing::LeftChannel;
using testing::Rms;
using testing::ToneGrid;

std::vector<float> Tone(double freq, double seconds, int rate, float amplitude = 0.5f) {
    std::vector<float> x(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2 * 3.14159265358979 * freq * static_cast<double>(i) / rate));
    return x;
}

// A source with a one-second clip on the virtual device, advanced by hand.
class SourceOnVirtualDevice : public ::testing::Test {
protected:
    void SetUp() override {
        device = AudioDevice::OpenVirtual(false);
        source.SetClip(AudioClip::FromPcm(Tone(440, 1.0, 48000), 48000, 1, "tone"));
    }
    void TearDown() override { AudioDevice::Close(); }

    VirtualAudioDevice* device = nullptr;
    AudioSource source;
};

TEST_F(SourceOnVirtualDevice, TimeMovesExactlyWithTheDeviceFrames) {
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0.0f);
    source.Play();
    EXPECT_TRUE(source.isPlaying());
    EXPECT_EQ(source.time(), 0.0f);
    for (int frame = 1; frame <= 30; ++frame) {
        device->Advance(1.0 / 60);
        ASSERT_NEAR(source.time(), frame / 60.0, 1e-6) << "frame " << frame;
    }
}

TEST_F(SourceOnVirtualDevice, StopRewindsAndPauseKeepsThePosition) {
    source.Play();
    device->Advance(0.3);
    source.Pause();
    EXPECT_FALSE(source.isPlaying());
    device->Advance(0.2);
    EXPECT_NEAR(source.time(), 0.3, 1e-6);

    source.Play();   // resumes where it paused
    device->Advance(0.1);
    EXPECT_NEAR(source.time(), 0.4, 1e-6);

    source.Stop();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0.0f);
    device->Advance(0.2);
    EXPECT_EQ(source.time(), 0.0f);
    source.Play();
    device->Advance(0.1);
    EXPECT_NEAR(source.time(), 0.1, 1e-6);
}

TEST_F(SourceOnVirtualDevice, PlayWhilePlayingRestartsFromTheBeginning) {
    source.SetTime(0.5f);
    source.Play();
    device->Advance(0.2);
    EXPECT_NEAR(source.time(), 0.7, 1e-6);
    source.Play();
    EXPECT_EQ(source.time(), 0.0f);
    device->Advance(0.1);
    EXPECT_NEAR(source.time(), 0.1, 1e-6);
}

TEST_F(SourceOnVirtualDevice, SetTimeSeeksOrSetsWhereTheNextPlayStarts) {
    source.SetTime(0.25f);   // stopped: nothing plays yet
    EXPECT_FALSE(source.isPlaying());
    EXPECT_FLOAT_EQ(source.time(), 0.25f);
    source.Play();
    device->Advance(0.05);
    EXPECT_NEAR(source.time(), 0.30, 1e-6);

    source.SetTime(0.8f);   // playing: seeks
    EXPECT_TRUE(source.isPlaying());
    device->Advance(0.05);
    EXPECT_NEAR(source.time(), 0.85, 1e-6);

    // Paused, moved back, played again: the continue-after-a-loss path.
    source.Pause();
    source.SetTime(0.1f);
    source.Play();
    device->Advance(0.05);
    EXPECT_NEAR(source.time(), 0.15, 1e-6);
}

TEST_F(SourceOnVirtualDevice, SetTimeStaysWithinTheClip) {
    source.SetTime(-3.0f);
    EXPECT_EQ(source.time(), 0.0f);
    source.SetTime(7.0f);
    EXPECT_FLOAT_EQ(source.time(), 1.0f);
    source.SetTime(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(source.time(), 0.0f);
}

TEST_F(SourceOnVirtualDevice, AClipThatEndsStopsAndRewinds) {
    source.Play();
    device->Advance(0.9);
    EXPECT_TRUE(source.isPlaying());
    device->Advance(0.2);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0.0f);
}

TEST_F(SourceOnVirtualDevice, ALoopingSourceWrapsToZeroAtTheEnd) {
    source.SetLoop(true);
    source.Play();
    device->Advance(0.9);
    EXPECT_NEAR(source.time(), 0.9, 1e-6);
    device->Advance(0.35);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), 0.25, 1e-5);
    device->Advance(2.0);   // two more laps
    EXPECT_NEAR(source.time(), 0.25, 1e-5);
    EXPECT_LT(source.time(), 2.0f);   // the song clock reads low again, as the game's switch expects
}

TEST_F(SourceOnVirtualDevice, VolumeIsClampedOnEveryWrite) {
    struct Case {
        float written;
        float read;
    };
    const Case cases[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.4f, 0.4f}, {1.0f, 1.0f}, {1.7f, 1.0f},
                          {std::numeric_limits<float>::infinity(), 1.0f},
                          {-std::numeric_limits<float>::infinity(), 0.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const Case& c : cases) {
        source.SetVolume(c.written);
        EXPECT_EQ(source.volume(), c.read) << "written " << c.written;
    }
}

TEST_F(SourceOnVirtualDevice, FadesEndOnTheClampedBounds) {
    // The menu music's fades: +0.08 per step from silence, -0.2 per step from full.
    source.SetVolume(0);
    int up = 0;
    while (source.volume() < 1) {
        source.SetVolume(source.volume() + 0.08f);
        ++up;
    }
    EXPECT_EQ(up, 13);
    int down = 0;
    while (source.volume() > 0) {
        source.SetVolume(source.volume() - 0.2f);
        ++down;
    }
    EXPECT_EQ(down, 6);
}

TEST_F(SourceOnVirtualDevice, VolumeScalesWhatIsHeard) {
    device->SetCapture(true);
    source.SetLoop(true);
    source.Play();
    device->Advance(0.2);
    double full = Rms(LeftChannel(device->captured()));
    device->ClearCaptured();
    source.SetVolume(0.25f);
    device->Advance(0.02);   // the change ramps over one block
    device->ClearCaptured();
    device->Advance(0.2);
    double quarter = Rms(LeftChannel(device->captured()));
    EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(quarter / full, 0.25, 0.01);
}

TEST(SourceMixing, ClipsOfOtherRatesPlayAtTheirPitchAndLength) {
    auto* device = AudioDevice::OpenVirtual(false);
    device->SetCapture(true);
    AudioSource low, high;
    low.SetClip(AudioClip::FromPcm(Tone(500, 1.0, 22050), 22050, 1, "low"));
    high.SetClip(AudioClip::FromPcm(Tone(1500, 0.5, 44100, 0.25f), 44100, 1, "high"));
    low.Play();
    high.Play();
    device->Advance(0.4);
    auto mix = LeftChannel(device->captured());
    // Both tones are there, and nothing else stands out.
    EXPECT_GT(testing::Goertzel(mix, 500, 48000), 10 * testing::Goertzel(mix, 1000, 48000));
    EXPECT_GT(testing::Goertzel(mix, 1500, 48000), 10 * testing::Goertzel(mix, 1000, 48000));
    device->Advance(0.15);
    EXPECT_FALSE(high.isPlaying());   // half a second of clip is half a second of device time
    EXPECT_TRUE(low.isPlaying());
    device->ClearCaptured();
    device->Advance(0.3);
    EXPECT_DOUBLE_EQ(DominantOf(LeftChannel(device->captured()), ToneGrid(), 48000), 500);
    AudioDevice::Close();
}

TEST(SourceWhileDecoding, PlaysWhatIsDecodedAndWaitsAtTheEdge) {
    auto* device = AudioDevice::OpenVirtual(false);
    device->SetCapture(true);
    auto clip = AudioClip::Streaming(48000, 1, "arriving");
    auto first = Tone(880, 0.2, 48000);
    clip->Append(first.data(), static_cast<int64_t>(first.size()));

    AudioSource source;
    source.SetClip(clip);
    source.Play();
    device->Advance(0.5);
    EXPECT_EQ(clip->loadState(), AudioLoadState::Loading);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), 0.2, 1e-6);   // the clock waits with the sound
    EXPECT_DOUBLE_EQ(DominantOf(LeftChannel(device->captured()), ToneGrid(), 48000), 880);

    auto rest = Tone(880, 0.3, 48000);
    clip->Append(rest.data(), static_cast<int64_t>(rest.size()));
    clip->Finish(AudioLoadState::Loaded);
    device->Advance(0.2);
    EXPECT_NEAR(source.time(), 0.4, 1e-6);
    device->Advance(0.2);
    EXPECT_FALSE(source.isPlaying());
    AudioDevice::Close();
}

// A sound synthesized ahead (nobody waited for it) that starts playing before it is done: the
// virtual device waits for it, so what is heard is the whole sound from its first sample.
TEST(SourceWhileDecoding, ASoundMadeAheadIsHeardWholeWhenItPlaysEarly) {
    auto* device = AudioDevice::OpenVirtual(false);
    device->SetCapture(true);
    auto clip = AudioClip::Streaming(48000, 1, "made ahead");
    std::atomic<bool> go{false};
    Workers::RunAhead([clip, &go] {
        while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto tone = Tone(660, 0.5, 48000);
        clip->Append(tone.data(), static_cast<int64_t>(tone.size()));
        clip->Finish(AudioLoadState::Loaded);
    });
    AudioSource source;
    source.SetClip(clip);
    source.Play();
    std::thread starter([&go] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        go.store(true);
    });
    device->Advance(0.3);
    starter.join();
    EXPECT_EQ(clip->loadState(), AudioLoadState::Loaded);
    EXPECT_NEAR(source.time(), 0.3, 1e-6);
    auto heard = LeftChannel(device->captured());
    ASSERT_GE(heard.size(), 14400u);
    heard.resize(4800);   // the first 0.1 s: the tone, not the silence of a clip not yet made
    EXPECT_DOUBLE_EQ(DominantOf(heard, ToneGrid(), 48000), 660);
    AudioDevice::Close();
}

TEST(SourceWhileDecoding, AnMp3PlaysFromTheStartWhileItDecodes) {
    auto dir = testing::ScratchDir();
    auto mp3 = testing::MakeToneMp3(dir, "song", 700, 6.0, 44100, 2);
    auto* device = AudioDevice::OpenVirtual(false);
    device->SetCapture(true);
    auto clip = AudioClip::FromMp3File(mp3);
    AudioSource source;
    source.SetClip(clip);
    source.Play();   // at once, before the decoder has necessarily produced anything
    // The virtual device does not run ahead of the decoder, however slowly the decoder runs: the
    // device's blocks follow one another with no pause given to the decoder.
    double advanced = 0;
    while (source.isPlaying() && advanced < 60) {
        device->Advance(0.05);
        advanced += 0.05;
    }
    EXPECT_EQ(clip->loadState(), AudioLoadState::Loaded);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_GE(advanced, clip->length() - 0.05);
    auto heard = LeftChannel(device->captured());
    heard.resize(48000);   // the first second
    EXPECT_DOUBLE_EQ(DominantOf(heard, ToneGrid(), 48000), 700);
    AudioDevice::Close();
}

TEST(SourceComponent, ACopyHasItsOwnVoiceAndStartsStopped) {
    auto* device = AudioDevice::OpenVirtual(false);
    AudioSource original;
    original.SetClip(AudioClip::FromPcm(Tone(440, 1.0, 48000), 48000, 1, "tone"));
    original.SetVolume(0.5f);
    original.SetLoop(true);
    original.Play();
    device->Advance(0.25);
    auto copy = original.Clone();
    auto* copied = dynamic_cast<AudioSource*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->isPlaying());
    EXPECT_EQ(copied->clip(), original.clip());
    EXPECT_EQ(copied->volume(), 0.5f);
    EXPECT_TRUE(copied->loop());
    copied->Play();
    device->Advance(0.25);
    EXPECT_NEAR(original.time(), 0.5, 1e-6);
    EXPECT_NEAR(copied->time(), 0.25, 1e-6);
    copy.reset();   // releasing the copy's voice leaves the original playing
    device->Advance(0.25);
    EXPECT_NEAR(original.time(), 0.75, 1e-6);
    AudioDevice::Close();
}

TEST(SourceOnHeadlessHost, TheVirtualClockFollowsTheFrames) {
    HeadlessHost host(60);
    AudioDevice::OpenVirtual(true);
    AudioSource song;
    song.SetClip(AudioClip::FromPcm(Tone(440, 3.0, 44100), 44100, 1, "song"));
    song.SetLoop(true);
    host.Step(10);
    EXPECT_EQ(song.time(), 0.0f);
    song.Play();
    for (int frame = 1; frame <= 240; ++frame) {
        host.Step();
        double expected = std::fmod(frame / 60.0, 3.0);
        ASSERT_NEAR(song.time(), expected, 1e-5) << "frame " << frame;
    }
    AudioDevice::Close();
    Engine::Reset();
}

TEST(SdlDevice, FallsBackToTheVirtualDeviceWithoutASoundCard) {
    IgnoreLeaks ignoreLeaks;
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioDevice* device = AudioDevice::OpenSdl();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isVirtual());
    AudioDevice::Close();
}

TEST(SdlDevice, TheClockRunsAndNeverGoesBackWhilePlaying) {
    IgnoreLeaks ignoreLeaks;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioDevice* device = AudioDevice::OpenSdl();
    ASSERT_NE(device, nullptr);
    ASSERT_FALSE(device->isVirtual());
    AudioSource source;
    source.SetClip(AudioClip::FromPcm(Tone(440, 10.0, 48000), 48000, 1, "tone"));
    source.Play();
    float last = 0;
    auto end = std::chrono::steady_clock::now() + 10s;
    while (last < 0.3f && std::chrono::steady_clock::now() < end) {
        float t = source.time();
        ASSERT_GE(t, last);
        last = t;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_GE(last, 0.3f);
    source.Pause();
    float paused = source.time();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(source.time(), paused);
    AudioDevice::Close();
}

} // namespace
} // namespace engine

namespace engine {
namespace {

TEST(SdlDevice, AsksForTheChosenBlockAndTakesOnlyTheChoices) {
    IgnoreLeaks ignoreLeaks;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    struct Case {
        int asked;
        int requested;
    };
    for (Case c : {Case{128, 128}, Case{1024, 1024}, Case{AudioDevice::DEFAULT_BLOCK_FRAMES, 256}, Case{300, 256},
                   Case{0, 256}}) {
        AudioDevice* device = AudioDevice::OpenSdl(c.asked);
        ASSERT_NE(device, nullptr);
        ASSERT_FALSE(device->isVirtual());
        EXPECT_EQ(device->requestedBlockFrames(), c.requested) << c.asked;
        EXPECT_GT(device->blockFrames(), 0) << c.asked;   // what the driver gave
        EXPECT_EQ(device->rate(), Mixer::RATE) << c.asked;
        EXPECT_NE(device->description().find("asked for " + std::to_string(c.requested)), std::string::npos);
        AudioDevice::Close();
    }
}

} // namespace
} // namespace engine
