// The lane keys in the profile store: defaults, rebinding, a key refused on a second lane, and a
// damaged store that falls back to D F J K.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/platform/Prefs.h"
#include "game/gameplay/KeyBindings.h"
#include "game/state/TempProfile.h"

using namespace tessaly;
using engine::Prefs;
using Keys = KeyBindings::Keys;
using Status = KeyBindings::Result::Status;

namespace {

class KeyBindingsTest : public ::testing::Test {
protected:
    TempProfile profile;
};

const Keys DEFAULTS{"D", "F", "J", "K"};

} // namespace

TEST_F(KeyBindingsTest, BindingAKeyStoresItAndAKeyOfAnotherLaneIsRefused) {
    EXPECT_EQ(KeyBindings::Load(), DEFAULTS);
    EXPECT_FALSE(Prefs::HasKey("laneKey0"));   // the defaults are not written until something changes

    auto r = KeyBindings::Bind(1, "G");
    EXPECT_EQ(r.status, Status::Bound);
    EXPECT_EQ(Prefs::GetString("laneKey1"), "G");
    EXPECT_EQ(KeyBindings::Load(), (Keys{"D", "G", "J", "K"}));

    // J is lane 3's (index 2): refused, and nothing changes.
    r = KeyBindings::Bind(0, "J");
    EXPECT_EQ(r.status, Status::Taken);
    EXPECT_EQ(r.otherLane, 2);
    EXPECT_EQ(KeyBindings::Load(), (Keys{"D", "G", "J", "K"}));

    EXPECT_EQ(KeyBindings::Bind(1, "G").status, Status::Unchanged);
    // F is free again once lane 2 moved to G.
    EXPECT_EQ(KeyBindings::Bind(3, "F").status, Status::Bound);
    EXPECT_EQ(KeyBindings::Load(), (Keys{"D", "G", "J", "F"}));

    for (const std::string& bad : std::vector<std::string>{"", "Escape", "AC Back", std::string(40, 'x'), "A\nB"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(KeyBindings::Bind(0, bad).status, Status::NotAKey);
    }
    EXPECT_EQ(KeyBindings::Bind(4, "Q").status, Status::NotAKey);
    EXPECT_EQ(KeyBindings::Bind(-1, "Q").status, Status::NotAKey);
    EXPECT_EQ(KeyBindings::Load(), (Keys{"D", "G", "J", "F"}));

    KeyBindings::ResetToDefaults();
    EXPECT_EQ(KeyBindings::Load(), DEFAULTS);
}

// Whatever is stored, the four lanes come out as four different keys a lane can take.
TEST_F(KeyBindingsTest, ADamagedStoreReadsAsTheDefaults) {
    struct Case {
        const char* name;
        std::function<void()> store;
        Keys expected;
    };
    const std::vector<Case> cases = {
        {"one lane bound", [] { Prefs::SetString("laneKey2", "Space"); }, {"D", "F", "Space", "K"}},
        {"a number instead of a name", [] { Prefs::SetInt("laneKey1", 70); }, DEFAULTS},
        {"an empty name", [] { Prefs::SetString("laneKey0", ""); }, DEFAULTS},
        {"the back key", [] { Prefs::SetString("laneKey3", "Escape"); }, DEFAULTS},
        {"a name too long", [] { Prefs::SetString("laneKey3", std::string(200, 'K')); }, DEFAULTS},
        {"one key on two lanes",
         [] {
             Prefs::SetString("laneKey0", "J");
         },
         DEFAULTS},
        {"a lane bound to another lane's default",
         [] {
             Prefs::SetString("laneKey0", "A");
             Prefs::SetString("laneKey1", "D");
         },
         {"A", "D", "J", "K"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key : KeyBindings::PREF_KEYS) Prefs::DeleteKey(key);
        c.store();
        EXPECT_EQ(KeyBindings::Load(), c.expected);
    }
    // Binding over a damaged store makes it whole: all four are written.
    for (const char* key : KeyBindings::PREF_KEYS) Prefs::DeleteKey(key);
    Prefs::SetInt("laneKey1", 70);
    EXPECT_EQ(KeyBindings::Bind(0, "S").status, Status::Bound);
    EXPECT_EQ(KeyBindings::Load(), (Keys{"S", "F", "J", "K"}));
    EXPECT_EQ(Prefs::GetString("laneKey1"), "F");
}
