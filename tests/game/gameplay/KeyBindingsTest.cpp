// The lane keys in the profile store: defaults, rebinding, a key refused on a second lane, a
// damaged store that falls back to D F J K; and the panel that rebinds them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Node.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "game/gameplay/KeyBindingPanel.h"
#include "game/gameplay/KeyBindings.h"
#include "game/shell/Utilities.h"
#include "game/state/LocalizationManager.h"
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
        bool damaged = false;
        EXPECT_EQ(KeyBindings::Load(&damaged), c.expected);
        EXPECT_EQ(damaged, c.expected == DEFAULTS);
    }
    // Binding over a damaged store makes it whole: all four are written.
    for (const char* key : KeyBindings::PREF_KEYS) Prefs::DeleteKey(key);
    Prefs::SetInt("laneKey1", 70);
    EXPECT_EQ(KeyBindings::Bind(0, "S").status, Status::Bound);
    EXPECT_EQ(KeyBindings::Load(), (Keys{"S", "F", "J", "K"}));
    EXPECT_EQ(Prefs::GetString("laneKey1"), "F");
}

// ---- The panel ------------------------------------------------------------------------------------

namespace {

class KeyBindingPanelTest : public ::testing::TestWithParam<const char*> {
protected:
    TempProfile profile;
    engine::HeadlessHost host{60};
    KeyBindingPanel* panel = nullptr;

    void SetUp() override {
        engine::AudioDevice::OpenVirtual(true);
        LocalizationManager::LoadLocalizedText(GetParam());
        engine::Node* root = engine::Node::Create("Settings");
        root->rect.Stretch();
        panel = KeyBindingPanel::Create(root);
        host.Step();
    }
    void TearDown() override {
        engine::Engine::Reset();
        engine::EventSystem::Reset();
        engine::AudioDevice::Close();
    }
    void TapRow(int lane) {
        host.Tap(panel->rows[lane]->node()->rect.WorldRect().Center());
        host.Step(2);
    }
    void Press(const std::string& key) {
        host.Key(key, true);
        host.Step();
        host.Key(key, false);
        host.Step();
    }
    static std::string Row(int lane, const std::string& key) {
        return Utilities::Fulfill(LocalizationManager::GetLocalizedValue("KeysLaneRow"),
                                  {LocalizationManager::GetLocalizedNumber(lane + 1), key});
    }
};

} // namespace

// A tapped row takes the next key pressed; a key of another lane is refused on screen and the row
// keeps waiting; the back key stops the wait without a change.
TEST_P(KeyBindingPanelTest, ARowTakesTheNextKeyAndRefusesOneBoundTwice) {
    EXPECT_EQ(panel->rowText(0), Row(0, "D"));
    EXPECT_EQ(panel->rowText(3), Row(3, "K"));
    Press("G");   // no row waits: nothing changes
    EXPECT_EQ(KeyBindings::Load()[0], "D");

    TapRow(0);
    EXPECT_EQ(panel->waitingLane(), 0);
    EXPECT_NE(panel->rowText(0), Row(0, "D"));   // it asks for a key
    Press("G");
    EXPECT_EQ(panel->waitingLane(), -1);
    EXPECT_EQ(panel->rowText(0), Row(0, "G"));
    EXPECT_EQ(engine::Prefs::GetString("laneKey0"), "G");
    EXPECT_EQ(panel->messageText(), "");

    TapRow(1);
    Press("G");
    EXPECT_EQ(panel->waitingLane(), 1);
    EXPECT_EQ(panel->messageText(),
              Utilities::Fulfill(LocalizationManager::GetLocalizedValue("KeysTaken"),
                                 {"G", LocalizationManager::GetLocalizedNumber(1)}));
    EXPECT_EQ(KeyBindings::Load()[1], "F");
    host.PressBack();
    host.Step();
    EXPECT_EQ(panel->waitingLane(), -1);
    EXPECT_EQ(panel->rowText(1), Row(1, "F"));
    EXPECT_EQ(panel->messageText(), "");

    host.Tap(panel->reset->node()->rect.WorldRect().Center());
    host.Step(2);
    EXPECT_EQ(KeyBindings::Load(), (Keys{"D", "F", "J", "K"}));
    EXPECT_EQ(panel->rowText(0), Row(0, "D"));
}

// Keys stored damaged: the rows show D F J K and the message line says why.
TEST_P(KeyBindingPanelTest, DamagedKeysAreShownAsTheDefaultsWithAMessage) {
    EXPECT_EQ(panel->messageText(), "");
    engine::Prefs::SetString("laneKey2", "D");   // D on lanes 1 and 3
    engine::Node::Destroy(panel->node()->parent());
    engine::Node* root = engine::Node::Create("Settings again");
    root->rect.Stretch();
    panel = KeyBindingPanel::Create(root);
    host.Step();
    EXPECT_EQ(panel->rowText(0), Row(0, "D"));
    EXPECT_EQ(panel->rowText(2), Row(2, "J"));
    EXPECT_EQ(panel->messageText(), LocalizationManager::GetLocalizedValue("KeysDamaged"));
    // A new key for a lane stores all four: the store is whole again.
    TapRow(1);
    Press("G");
    EXPECT_EQ(KeyBindings::Load(), (Keys{"D", "G", "J", "K"}));
    EXPECT_EQ(panel->messageText(), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, KeyBindingPanelTest, ::testing::Values("EN", "FA"));
