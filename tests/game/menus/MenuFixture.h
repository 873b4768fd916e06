#pragma once
// The main menu on the headless host: a fresh profile, the virtual audio device, every page
// registered, the shell from the splash scene, and no server (requests fail at once on a closed
// port). Tests build a catalog, open "MainMenu" and press its buttons.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/routine/Workers.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/Label.h"
#include "game/ads/AdsProviders.h"
#include "game/ads/HouseAds.h"
#include "game/menus/BottomNavEventManager.h"
#include "game/menus/Main.h"
#include "game/menus/MusicListItem.h"
#include "game/menus/RecyclingList.h"
#include "game/menus/StoreListItem.h"
#include "game/menus/TopBarStore.h"
#include "game/menus/Wallet.h"
#include "game/net/APIs.h"
#include "game/net/Asset.h"
#include "game/net/ClientIdentity.h"
#include "game/net/NetTestServers.h"
#include "game/net/Product.h"
#include "game/net/TransportDriver.h"
#include "game/pages/GamePages.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/shell/WaitingDialog.h"
#include "game/shell/YesOrNoDialog.h"
#include "game/state/AccountManager.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"
#include "game/state/SharedState.h"
#include "game/state/TempProfile.h"

namespace tessaly::test {

// A catalog entry: its number (the catalog name), title, artist and unlock path.
inline Asset Song(const std::string& name, const std::string& title, const std::string& artist, int currency,
                  int price = 0, const std::string& type = "Music") {
    Asset a;
    a.name = name;
    a.type = type;
    a.format = "mp3";
    MetaData m;
    m.title = title;
    m.name = artist;
    m.currency = currency;
    m.valueCurrency = price;
    m.timearrive = 900;
    m.speed = 1400;
    m.count = 120;
    m.countB = 240;
    m.speedB = 1100;
    m.timeArriveB = 700;
    a.metaData = m;
    return a;
}

// `count` songs "1", "2", ... by artists "Artist 1", ..., all with `currency` and `price`.
inline std::vector<Asset> Songs(int count, int currency, int price = 0) {
    std::vector<Asset> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(Song(std::to_string(i), "Song " + std::to_string(i), "Artist " + std::to_string(i), currency, price));
    return out;
}

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared records as a fresh process has them, whatever the test before left, and the
        // song files in this test's own profile (the start-up, which the menu's tests skip, would
        // point them there): tests run side by side never share a cached song.
        ResetSharedData();
        SharedData::ApplicationPersistentDataPath = profile.Path().string();
        engine::AudioDevice::OpenVirtual(true);
        const int closed = ClosedPort();
        TransportDriver::ResetLinkState();
        TransportDriver::SetServerAddress("127.0.0.1");
        TransportDriver::SetServerPort(closed);
        TransportDriver::SetServerLink("http://127.0.0.1:" + std::to_string(closed) + "/tessaly/api/v1/");
        APIs::SetCountryLookupUrl("http://127.0.0.1:" + std::to_string(closed) + "/json/");
        ClientIdentity::SetProvider([] { return ClientIdentity{}; });
        HouseAds::Configure("none");
        UseLanguage("EN");
        SharedData::COUNTRYCODE = "IR";
        GamePages::RegisterAll();
        // The shell without its start-up (the start-up's own tests run that): the menu's tests
        // open the pages they need themselves.
        engine::SceneManager::Register(Config::PAGE_SPALSH_SCREEN, [] {
            ShellScenes::BuildShell();
            ShellScenes::BuildSplashView();
        });
        ASSERT_TRUE(engine::SceneManager::Load(Config::PAGE_SPALSH_SCREEN));
        host.Step();
        ASSERT_NE(SharedResources::sharedResources, nullptr);
    }
    void TearDown() override {
        APIs::StopCountryRefresh();
        engine::Workers::Shutdown();
        ClientIdentity::SetProvider(nullptr);
        AdsProviders::UseSdks(nullptr, nullptr);
        HouseAds::Reset();
        engine::Engine::Reset();
        engine::EventSystem::Reset();
        engine::AudioDevice::Close();
    }

    static void UseLanguage(const std::string& language) {
        SharedData::UserData::Language = language;
        AccountManager::SetLanguage(language);
        LocalizationManager::LoadLocalizedText(language);
    }

    // Opens the main menu with `catalog` and waits until its list is built.
    Main* Open(std::vector<Asset> catalog) {
        SharedData::AssetsCatalog = std::move(catalog);
        SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
        bool built = host.StepUntil([] { return Menu() && Menu()->view().musicList && Menu()->view().musicList->items(); }, 600);
        EXPECT_TRUE(built);
        return Menu();
    }
    static Main* Menu() {
        engine::Node* root = engine::Node::Find(Config::PAGE_MAIN_MENU);
        return root && engine::SceneManager::ActiveSceneName() == Config::PAGE_MAIN_MENU ? root->GetComponent<Main>()
                                                                                           : nullptr;
    }
    static BottomNavEventManager* Top() { return BottomNavEventManager::bottomNavEventManager; }
    // The song row showing display position `index`.
    static MusicListItem* Row(int index) {
        auto* row = Menu()->view().musicList->RowShowing(index);
        return row ? dynamic_cast<MusicListItem*>(row) : nullptr;
    }
    static bool Shown(const engine::Component* part) { return part && part->node()->activeSelf(); }
    // Which of the four buttons a row shows: "play", "coins", "gems", "video", or "" for none.
    static std::string ButtonOf(const MusicListItem& row) {
        std::string out;
        if (Shown(row.justTxt)) out += "play";
        if (Shown(row.Coins)) out += "coins";
        if (Shown(row.diamond)) out += "gems";
        if (Shown(row.video)) out += "video";
        return out;
    }
    static void Click(engine::Button* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->node()->activeInHierarchy());
        button->Click();
    }
    // Yes on the confirmation dialog, after checking its question.
    void Confirm(const std::string& question) {
        ASSERT_TRUE(SharedResources::yesOrNoDialog->IsShowing());
        EXPECT_EQ(SharedResources::yesOrNoDialog->text(), question);
        engine::Node* confirm = SharedResources::yesOrNoDialog->dialogObject->FindChild("confirm");
        ASSERT_NE(confirm, nullptr);
        confirm->GetComponent<engine::Button>()->Click();
        host.Step();
    }
    // Steps until the label reads `text` (a count-up has ended on it).
    bool ReadsEventually(const engine::Label* label, const std::string& text) {
        return host.StepUntil([&] { return label && label->text() == text; }, 600);
    }

    TempProfile profile;
    engine::HeadlessHost host{60};
};

} // namespace tessaly::test
