/*
 * Checks that AudioSettings loads usable values from Prefs whatever the store holds, and that its
 * save functions turn away values Load would not accept. Load replaces a bad entry with its
 * default and lists the key in damaged, so a caller can tell a bad entry from an absent one. Each
 * test has its own temporary profile.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/platform/Prefs.h"
#include "game/state/AudioSettings.h"
#include "game/state/TempProfile.h"

using engine::Prefs;
using namespace tessaly;

namespace {

class AudioSettingsTest : public ::testing::Test {
protected:
    TempProfile profile;
};

TEST_F(AudioSettingsTest, AFreshProfileHasTheDefaults) {
    const AudioSettings s = AudioSettings::Load();
    EXPECT_EQ(s.offsetMs, 0);
    EXPECT_TRUE(s.soundOn);
    EXPECT_TRUE(s.musicOn);
    EXPECT_EQ(s.blockFrames, 256);
    // Missing keys are normal on a fresh profile and do not count as damage.
    EXPECT_TRUE(s.damaged.empty());
    // The older switches keep their own meaning and default: off.
    EXPECT_FALSE(Prefs::HasKey("canPlaySound"));
}

TEST_F(AudioSettingsTest, StoredValuesReadBackAndUnusableOnesGiveTheDefault) {
    struct Case {
        std::string name;
        std::function<void()> store;
        // Only the four settings in here are compared; the keys expected in damaged come from the
        // separate field below.
        AudioSettings expected;
        std::vector<std::string> damaged;
    };
    // The offset may run from -300 to 300, so 300 is kept while 301 falls back to 0. Text is not
    // read in part either: "40ms" gives 0, not 40.
    const std::vector<Case> cases = {
        {"all set", [] { Prefs::SetInt("avOffsetMs", -180); Prefs::SetInt("soundOn", 0); Prefs::SetInt("musicOn", 0);
                         Prefs::SetInt("audioBlockFrames", 1024); },
         {-180, false, false, 1024, {}}, {}},
        {"ends of the range", [] { Prefs::SetInt("avOffsetMs", 300); }, {300, true, true, 256, {}}, {}},
        {"offset too late", [] { Prefs::SetInt("avOffsetMs", 301); }, {0, true, true, 256, {}}, {"avOffsetMs"}},
        {"offset too early", [] { Prefs::SetInt("avOffsetMs", -2000000000); }, {0, true, true, 256, {}}, {"avOffsetMs"}},
        {"offset as text", [] { Prefs::SetString("avOffsetMs", "40ms"); }, {0, true, true, 256, {}}, {"avOffsetMs"}},
        {"switch not 0 or 1", [] { Prefs::SetInt("soundOn", 2); Prefs::SetString("musicOn", "off"); },
         {0, true, true, 256, {}}, {"soundOn", "musicOn"}},
        {"block not a choice", [] { Prefs::SetInt("audioBlockFrames", 300); }, {0, true, true, 256, {}},
         {"audioBlockFrames"}},
    };
    for (const Case& c : cases) {
        // All rows share one profile, so the keys are cleared first. Otherwise the soundOn of 0
        // stored by "all set" would still be there in the next row, which expects true.
        for (const std::string& key : {AudioSettings::KEY_OFFSET, AudioSettings::KEY_SOUND, AudioSettings::KEY_MUSIC,
                                       AudioSettings::KEY_BLOCK})
            Prefs::DeleteKey(key);
        c.store();
        const AudioSettings s = AudioSettings::Load();
        EXPECT_EQ(s.offsetMs, c.expected.offsetMs) << c.name;
        EXPECT_EQ(s.soundOn, c.expected.soundOn) << c.name;
        EXPECT_EQ(s.musicOn, c.expected.musicOn) << c.name;
        EXPECT_EQ(s.blockFrames, c.expected.blockFrames) << c.name;
        // Vectors compare in order, so soundOn must be reported before musicOn.
        EXPECT_EQ(s.damaged, c.damaged) << c.name;
    }
}

TEST_F(AudioSettingsTest, SavingRefusesWhatCannotBeStored) {
    EXPECT_TRUE(AudioSettings::SaveOffset(-300));
    EXPECT_FALSE(AudioSettings::SaveOffset(-301));
    EXPECT_FALSE(AudioSettings::SaveOffset(400));
    // The refused -301 and 400 were neither stored nor clamped, so the last accepted offset is
    // still there.
    EXPECT_EQ(AudioSettings::Load().offsetMs, -300);
    EXPECT_TRUE(AudioSettings::SaveBlockFrames(128));
    EXPECT_FALSE(AudioSettings::SaveBlockFrames(0));
    EXPECT_FALSE(AudioSettings::SaveBlockFrames(2048));
    EXPECT_EQ(AudioSettings::Load().blockFrames, 128);
    AudioSettings::SaveMusic(false);
    EXPECT_EQ(Prefs::GetInt("musicOn", -1), 0);
    // Sound and music have separate keys; turning music off leaves sound at its default of on.
    EXPECT_TRUE(AudioSettings::Load().soundOn);
    EXPECT_FALSE(AudioSettings::Load().musicOn);
}

} // namespace
