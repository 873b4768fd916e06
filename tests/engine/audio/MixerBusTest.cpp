#include "IgnoreLeaks.h"
#include "engine/audio/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/VirtualAudioDevice.h"

namespace engine {
namespace {

// Loudest sample of the captured stereo frames [from, to).
float Peak(const std::vector<float>& stereo, size_t from, size_t to) {
    float peak = 0;
    for (size_t i = 2 * from; i < 2 * to && i < stereo.size(); ++i) peak = std::max(peak, std::fabs(stereo[i]));
    return peak;
}

std::shared_ptr<AudioClip> Hum(double seconds) {
    std::vector<float> x(static_cast<size_t>(seconds * Mixer::RATE));
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 220.0 * i / Mixer::RATE));
    return AudioClip::FromPcm(std::move(x), Mixer::RATE, 1, "hum");
}

class MixerBuses : public ::testing::Test {
protected:
    void SetUp() override {
        device = AudioDevice::OpenVirtual(false);
        device->SetCapture(true);
        music.SetClip(Hum(2));
        music.SetBus(1);
        cue.SetClip(Hum(2));
        cue.SetBus(2);
    }
    void TearDown() override {
        for (int bus = 0; bus < Mixer::BUSES; ++bus) Mixer::Instance().SetBusGain(bus, 1);
        AudioDevice::Close();
    }
    // Plays `seconds` more and returns the loudest sample after the first block of it (a gain
    // change ramps over one block).
    float Next(double seconds) {
        size_t from = device->captured().size() / 2;
        device->Advance(seconds);
        return Peak(device->captured(), from + 1024, device->captured().size() / 2);
    }

    VirtualAudioDevice* device = nullptr;
    AudioSource music;
    AudioSource cue;
};

TEST_F(MixerBuses, AMutedBusIsSilentAtOnceAndComesBackWhereItsSoundHasGot) {
    music.Play();
    EXPECT_GT(Next(0.1), 0.4f);
    Mixer::Instance().SetBusGain(1, 0);
    EXPECT_EQ(Next(0.2), 0.0f);
    // Muted, the source plays on: its clock has moved with the device.
    EXPECT_NEAR(music.time(), 0.3, 1e-6);
    EXPECT_TRUE(music.isPlaying());
    Mixer::Instance().SetBusGain(1, 1);
    EXPECT_GT(Next(0.1), 0.4f);
    EXPECT_NEAR(music.time(), 0.4, 1e-6);
}

TEST_F(MixerBuses, EachBusMutesOnlyItsOwnVoices) {
    music.Play();
    Mixer::Instance().SetBusGain(2, 0);
    EXPECT_GT(Next(0.1), 0.4f);   // the music is heard
    music.Stop();
    cue.Play();
    EXPECT_EQ(Next(0.1), 0.0f);   // the cue is not
    Mixer::Instance().SetBusGain(2, 1);
    EXPECT_GT(Next(0.1), 0.4f);
}

TEST_F(MixerBuses, GainsAreClampedAndACopyKeepsItsBus) {
    Mixer::Instance().SetBusGain(1, 7.0f);
    EXPECT_EQ(Mixer::Instance().busGain(1), 1.0f);
    Mixer::Instance().SetBusGain(1, std::nanf(""));
    EXPECT_EQ(Mixer::Instance().busGain(1), 0.0f);
    AudioSource copy(music);
    EXPECT_EQ(copy.bus(), 1);
    copy.Play();
    EXPECT_EQ(Next(0.1), 0.0f);   // bus 1 is at 0
}

} // namespace
} // namespace engine
