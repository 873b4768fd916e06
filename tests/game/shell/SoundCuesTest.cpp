/*
 * Renders cues by name and judges them by their raw samples, with no audio device or shell
 * involved. The first and last tests walk the shared name list, so a cue added there is covered
 * without further work here. Between them, one test pins down repeatability and the null result
 * for unknown names.
 */
#include "game/shell/SoundCues.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioTestSupport.h"

namespace tessaly {
using namespace engine;
namespace {

// A new looping cue must be added here, or it is held to the one-shot limits: under two seconds,
// with near-silent ends.
bool IsLoop(std::string_view name) { return name == "BackgroundMusic" || name == "BackgroundDB"; }

TEST(SoundCues, EveryCueIsAShortAudibleCleanClip) {
    for (std::string_view name : SoundCues::NAMES) {
        SCOPED_TRACE(std::string(name));
        auto clip = SoundCues::Make(name);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->loadState(), AudioLoadState::Loaded);
        EXPECT_EQ(clip->name(), name);
        EXPECT_EQ(clip->frequency(), SoundCues::RATE);
        if (IsLoop(name)) {
            EXPECT_GT(clip->length(), 4.0f);
            EXPECT_LT(clip->length(), 20.0f);
        } else {
            EXPECT_LT(clip->length(), 2.0f);
        }
        std::vector<float> pcm(static_cast<size_t>(clip->samples()));
        clip->GetData(pcm.data(), 0, clip->samples());
        float peak = 0;
        for (float s : pcm) {
            // NaN has to be caught here: std::max keeps the old peak when compared with NaN, so
            // the peak checks would miss it.
            ASSERT_TRUE(std::isfinite(s));
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_GT(peak, 0.3f);
        EXPECT_LE(peak, 0.75f);   // headroom for several cues over the song
        // Cues start and end near silence (no click); loops join their end to their start.
        if (!IsLoop(name)) {
            EXPECT_LT(std::abs(pcm.front()), 0.05f);
            EXPECT_LT(std::abs(pcm.back()), 0.05f);
        } else {
            // A loop may start at any level: ends of 0.30 and 0.28 pass, 0.30 and 0 fail.
            EXPECT_LT(std::abs(pcm.back() - pcm.front()), 0.05f);
        }
    }
}

TEST(SoundCues, TheSameNameGivesTheSameSoundAndUnknownNamesNone) {
    auto a = SoundCues::Make("CoinsCounter");
    auto b = SoundCues::Make("CoinsCounter");
    std::vector<float> x(static_cast<size_t>(a->samples())), y(static_cast<size_t>(b->samples()));
    a->GetData(x.data(), 0, a->samples());
    b->GetData(y.data(), 0, b->samples());
    // Compares floats exactly, so synthesis must not depend on unseeded randomness or earlier
    // calls.
    EXPECT_EQ(x, y);
    EXPECT_EQ(SoundCues::Make("GameSound"), nullptr);
    EXPECT_EQ(SoundCues::Make("tabbuttonsound"), nullptr);
}

TEST(SoundCues, TheCuesSoundDifferent) {
    // No two cues are the same clip: lengths or content differ.
    std::vector<std::vector<float>> all;
    for (std::string_view name : SoundCues::NAMES) {
        auto clip = SoundCues::Make(name);
        std::vector<float> pcm(static_cast<size_t>(clip->samples()));
        clip->GetData(pcm.data(), 0, clip->samples());
        // Comparing with earlier clips only still covers each pair once.
        for (auto& other : all) EXPECT_NE(pcm, other) << name;
        all.push_back(std::move(pcm));
    }
}

} // namespace
} // namespace tessaly
