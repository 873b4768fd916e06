// The mix stays below full scale: loud sounds over each other are turned down as one, never cut
// flat at the top, and a mix with room to spare passes untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/VirtualAudioDevice.h"

namespace engine {
namespace {

std::vector<float> Tone(double seconds, float amplitude, double hz) {
    std::vector<float> x(static_cast<size_t>(seconds * Mixer::RATE));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(i) / Mixer::RATE));
    return x;
}

std::shared_ptr<AudioClip> Clip(std::vector<float> mono) {
    return AudioClip::FromPcm(std::move(mono), Mixer::RATE, 1, "tone");
}

// A click as loud as a sample can be: a square burst at full scale.
std::vector<float> FullScaleClick(double seconds) {
    std::vector<float> x(static_cast<size_t>(seconds * Mixer::RATE));
    for (size_t i = 0; i < x.size(); ++i) x[i] = (i / 24) % 2 ? -1.0f : 1.0f;
    return x;
}

float Peak(const std::vector<float>& stereo) {
    float peak = 0;
    for (float s : stereo) peak = std::max(peak, std::fabs(s));
    return peak;
}

class MixerHeadroom : public ::testing::Test {
protected:
    void SetUp() override {
        device = AudioDevice::OpenVirtual(false);
        device->SetCapture(true);
    }
    void TearDown() override { AudioDevice::Close(); }
    VirtualAudioDevice* device = nullptr;
};

TEST_F(MixerHeadroom, LoudSoundsOverEachOtherNeverReachFullScale) {
    struct Case {
        const char* name;
        std::vector<std::vector<float>> voices;
    };
    const Case cases[] = {
        {"a wrong tap over the song", {Tone(1, 0.8f, 220), Tone(1, 0.8f, 440)}},
        {"a full-scale click alone", {FullScaleClick(0.2)}},
        {"a full-scale click over music", {FullScaleClick(0.2), Tone(1, 0.7f, 330)}},
        {"eight loud voices", std::vector<std::vector<float>>(8, Tone(0.5, 0.9f, 110))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->ClearCaptured();
        std::vector<std::unique_ptr<AudioSource>> sources;
        for (const auto& samples : c.voices) {
            sources.push_back(std::make_unique<AudioSource>());
            sources.back()->SetClip(Clip(samples));
            sources.back()->Play();
        }
        device->Advance(0.3);
        const std::vector<float>& out = device->captured();
        ASSERT_FALSE(out.empty());
        int atFullScale = 0;
        for (float s : out)
            if (std::fabs(s) >= 1.0f) ++atFullScale;
        EXPECT_EQ(atFullScale, 0) << "loudest " << Peak(out);
        EXPECT_GT(Peak(out), 0.5f) << "still loud";
        for (auto& source : sources) source->Stop();
        device->Advance(0.5);   // the limiter lets go before the next case
    }
}

TEST_F(MixerHeadroom, AMixWithRoomToSparePassesUntouched) {
    std::vector<float> quiet = Tone(0.5, 0.4f, 440);
    AudioSource source;
    source.SetClip(Clip(quiet));
    source.Play();
    device->Advance(0.25);
    const std::vector<float>& out = device->captured();
    ASSERT_GE(out.size(), 2 * 4800u);
    for (size_t frame = 0; frame < 4800; ++frame) {
        ASSERT_FLOAT_EQ(out[2 * frame], quiet[frame]) << frame;
        ASSERT_FLOAT_EQ(out[2 * frame + 1], quiet[frame]) << frame;
    }
}

TEST_F(MixerHeadroom, AfterALoudMomentTheMixComesBackToItsOwnLevel) {
    AudioSource music;
    music.SetClip(Clip(Tone(3, 0.5f, 220)));
    music.Play();
    AudioSource click;
    click.SetClip(Clip(FullScaleClick(0.1)));
    click.Play();
    device->Advance(1.5);   // the click ends after 0.1 s
    const std::vector<float>& out = device->captured();
    std::vector<float> tail(out.end() - 2 * 4800, out.end());
    EXPECT_NEAR(Peak(tail), 0.5f, 0.01f) << "the music plays at its own level again";
}

} // namespace
} // namespace engine
