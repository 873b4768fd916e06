// The main menu on the headless host: the page and its rows, the unlock paths, song order,
// play and the hand-over, recycled rows, the level-up dialog, and bad catalogs.
#include <climits>

#include "engine/ui/Animator.h"
#include "game/ads/AdsTestKit.h"
#include "game/menus/MenuFixture.h"
#include "game/state/SharedState.h"

using namespace tessaly;
using namespace tessaly::test;

namespace {

class MainMenuTest : public MenuFixture {};

TEST_F(MainMenuTest, TheMenuMakesRowsByTheRowCountRuleWithTheirNamedParts) {
    Main* menu = Open(Songs(100, 1));
    ASSERT_NE(menu, nullptr);
    AddComponent::List* list = menu->view().musicList;
    const int visible = list->itemsVisible();
    EXPECT_EQ(visible, 10);   // 1690 units of list, rows of 170
    EXPECT_EQ(static_cast<int>(list->items()->size()), 2 * visible);
    EXPECT_EQ(list->_content->childCount(), 2 * visible);
    for (ListItemBase* item : *list->items()) {
        auto* row = dynamic_cast<MusicListItem*>(item);
        ASSERT_NE(row, nullptr);
        for (const void* part : {static_cast<const void*>(row->_background), static_cast<const void*>(row->itemImage),
                                 static_cast<const void*>(row->Lock), static_cast<const void*>(row->title),
                                 static_cast<const void*>(row->itemPrice), static_cast<const void*>(row->itemDesc),
                                 static_cast<const void*>(row->justTxt), static_cast<const void*>(row->diamond),
                                 static_cast<const void*>(row->Coins), static_cast<const void*>(row->video),
                                 static_cast<const void*>(row->coinsTXT), static_cast<const void*>(row->diamondTxt),
                                 static_cast<const void*>(row->_button)})
            EXPECT_NE(part, nullptr);
        // The parts are the row's own, not the template's.
        EXPECT_EQ(row->justTxt->node()->parent(), row->node());
    }
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(Wallet::Labels().coins->node()->name, "experience txt");
    EXPECT_EQ(Wallet::Labels().diamonds->node()->name, "diamond txt");
    EXPECT_FALSE(menu->view().dialogLevelUp->activeSelf());   // nothing pending
}

TEST_F(MainMenuTest, EachUnlockCodeShowsItsButtonAndEveryNewSongIsStoredLocked) {
    struct Case {
        int currency;
        const char* button;
        const char* caption;
    };
    const Case cases[] = {{0, "", ""},           {1, "play", "PLAY"}, {2, "coins", "X250"}, {3, "gems", "X250"},
                          {4, "video", ""},      {5, "coins", "X250"}, {6, "", ""},        {-3, "", ""}};
    std::vector<Asset> catalog;
    for (size_t i = 0; i < std::size(cases); ++i)
        catalog.push_back(Song(std::to_string(i + 1), "Song", "Artist " + std::to_string(i), cases[i].currency, 250));
    Open(catalog);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].currency);
        MusicListItem* row = Row(static_cast<int>(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(ButtonOf(*row), cases[i].button);
        EXPECT_TRUE(Shown(row->Lock));
        const std::string button = cases[i].button;
        const engine::Label* caption = button == "coins" ? row->coinsTXT
                                       : button == "gems" ? row->diamondTxt
                                       : button == "play" ? row->justTxtLabel()
                                                          : nullptr;
        if (caption) {
            EXPECT_EQ(caption->text(), cases[i].caption);
        }
        EXPECT_EQ(row->title->text(), "Song ");
        EXPECT_EQ(row->itemPrice->text(), "Artist " + std::to_string(i));
    }
    // Every song shown is in the stored unlock list, locked, from the frame after the list shows.
    host.Step();
    auto stored = nlohmann::json::parse(AccountManager::GetCatalogUnlock());
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(stored.at("Artist " + std::to_string(i)), false);
}

TEST_F(MainMenuTest, APriceEqualToTheBalanceUnlocksAndAShortBalanceOpensTheStore) {
    struct Case {
        int currency;
        int balance;
        bool unlocks;
    };
    const Case cases[] = {{2, 200, true}, {2, 199, false}, {5, 200, true}, {5, 199, false},
                          {3, 200, true}, {3, 199, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.currency << ", balance " << c.balance);
        SharedData::UnlockList.clear();
        const bool gems = c.currency == 3;
        test::SetWallet({.coins = gems ? 1000 : c.balance, .gems = gems ? c.balance : 1000});
        AccountManager::SetCoins(SharedData::Coins);
        AccountManager::SetDiamonds(SharedData::Diamond);
        Open({Song("1", "Song", "Band", c.currency, 200), Song("2", "Other", "Other band", c.currency, 200)});
        MusicListItem* row = Row(0);
        ASSERT_NE(row, nullptr);
        Click(gems ? row->diamond : row->Coins);
        host.Step();
        const int left = gems ? SharedData::Diamond : SharedData::Coins;
        const int stored = gems ? AccountManager::GetDiamonds() : AccountManager::GetCoins();
        const int other = gems ? SharedData::Coins : SharedData::Diamond;
        EXPECT_EQ(other, 1000);
        if (c.unlocks) {
            EXPECT_EQ(left, 0);
            EXPECT_EQ(stored, 0);
            EXPECT_EQ(ButtonOf(*row), "play");
            EXPECT_FALSE(Shown(row->Lock));
            EXPECT_TRUE(SharedData::UnlockList.at("Band"));
            EXPECT_EQ(nlohmann::json::parse(AccountManager::GetCatalogUnlock()).at("Band"), true);
            EXPECT_FALSE(Top()->view().storeDialog->activeSelf());
            EXPECT_TRUE(ReadsEventually(gems ? Wallet::Labels().diamonds : Wallet::Labels().coins, "0"));
        } else {
            EXPECT_EQ(left, c.balance);
            EXPECT_EQ(stored, c.balance);
            EXPECT_EQ(ButtonOf(*row), gems ? "gems" : "coins");
            EXPECT_TRUE(Shown(row->Lock));
            EXPECT_FALSE(SharedData::UnlockList.at("Band"));
            EXPECT_TRUE(Top()->view().storeDialog->activeSelf());
            Top()->CloseDialog(Top()->view().storeDialog);
        }
        // Leave for another page, so the next case opens a fresh menu.
        SharedResources::OnPageSelected(Config::PAGE_WAITING_SCENE);
        ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_WAITING_SCENE; }, 600));
    }
}

TEST_F(MainMenuTest, TwoSongsOfOneArtistUnlockTogether) {
    test::SetWallet({.coins = 500});
    Open({Song("1", "First", "Band", 2, 100), Song("2", "Second", "Band", 2, 300), Song("3", "Third", "Solo", 2, 100)});
    Click(Row(0)->Coins);
    host.Step();
    EXPECT_EQ(SharedData::Coins, 400);
    EXPECT_EQ(ButtonOf(*Row(0)), "play");
    EXPECT_EQ(ButtonOf(*Row(1)), "play");   // the same artist, on screen at once
    EXPECT_FALSE(Shown(Row(1)->Lock));
    EXPECT_EQ(ButtonOf(*Row(2)), "coins");
}

TEST_F(MainMenuTest, RowsFollowAnUnlockListReplacedWhileTheMenuIsOpen) {
    Main* menu = Open(Songs(3, 2, 100));
    EXPECT_EQ(ButtonOf(*Row(1)), "coins");
    // A reload of the stored list: the same names in another order, one of them unlocked.
    SharedData::UnlockList.clear();
    SharedData::UnlockList["Artist 2"] = true;
    SharedData::UnlockList["Artist 3"] = false;
    SharedData::UnlockList["Artist 1"] = false;
    menu->RefreshRows();
    EXPECT_EQ(ButtonOf(*Row(0)), "coins");
    EXPECT_EQ(ButtonOf(*Row(1)), "play");
    EXPECT_FALSE(Shown(Row(1)->Lock));
    EXPECT_EQ(ButtonOf(*Row(2)), "coins");
}

TEST_F(MainMenuTest, RowsAreShownInTheOrderOfTheirNumbersAndPlayHandsTheCatalogPositionOver) {
    std::vector<Asset> catalog = {Song("3", "Three", "C", 1), Song("1", "One", "A", 1), Song("2", "Two", "B", 1),
                                  Song("x", "Unnumbered", "D", 1), Song("10", "Ten", "E", 1)};
    catalog[1].metaData->timearrive = 777;
    Main* menu = Open(catalog);
    const char* expected[] = {"One ", "Two ", "Three ", "Ten ", "Unnumbered "};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Row(i)->title->text(), expected[i]) << i;
    EXPECT_EQ(menu->songOrder(), (std::vector<int>{1, 2, 0, 4, 3}));
    // The entry without a number offers only the way to the preparation screen's "Error".
    EXPECT_EQ(ButtonOf(*Row(4)), "play");
    EXPECT_EQ(SharedData::UnlockList.count("D"), 0u);

    Click(Row(0)->justTxt);
    EXPECT_EQ(SharedResources::CURRENT_PAGE, Config::PAGE_WAITING_SCENE);
    EXPECT_EQ(SharedData::NumberIndex, 1);   // the catalog position, the key of its best score
    EXPECT_EQ(SharedData::MusicName, "Music-1.mp3");
    EXPECT_EQ(SharedData::MusicNameWithoutSuffix, "1");
    EXPECT_EQ(SharedData::TimeToArrive, 777);
    EXPECT_EQ(SharedData::Delay, 1400);
    EXPECT_EQ(SharedData::CountButtonEasyLevel, 120);
    EXPECT_EQ(SharedData::CountButtonHardLevel, 240);
    EXPECT_EQ(SharedData::DelayB, 1100);
    EXPECT_EQ(SharedData::TimeToArriveB, 700);
    EXPECT_TRUE(SharedData::UnlockList.at("A"));   // a free song's play is what unlocks it
    EXPECT_TRUE(nlohmann::json::parse(AccountManager::GetCatalogUnlock()).at("A"));
    ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_WAITING_SCENE; }, 600));

    // On the next visit the free song shows no lock.
    SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
    ASSERT_TRUE(host.StepUntil([] { return Menu() && Menu()->view().musicList->items(); }, 600));
    EXPECT_FALSE(Shown(Row(0)->Lock));
    EXPECT_TRUE(Shown(Row(1)->Lock));
}

TEST_F(MainMenuTest, AnEntryThatIsNotMusicUnlocksButNeverLeavesTheMenu) {
    test::SetWallet({.coins = 100});
    Open({Song("1", "Jingle", "Studio", 2, 100, "Sound")});
    Click(Row(0)->Coins);
    host.Step();
    EXPECT_TRUE(SharedData::UnlockList.at("Studio"));
    Click(Row(0)->justTxt);
    host.Step(30);
    EXPECT_EQ(SharedResources::CURRENT_PAGE, Config::PAGE_MAIN_MENU);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), Config::PAGE_MAIN_MENU);
}

TEST_F(MainMenuTest, ARecycledRowThatShowedALockAndAPriceShowsAFreeSongCleanly) {
    std::vector<Asset> catalog = Songs(60, 2, 300);
    for (int i = 30; i < 60; ++i) catalog[static_cast<size_t>(i)].metaData->currency = 1;
    for (int i = 45; i < 60; ++i) SharedData::UnlockList["Artist " + std::to_string(i + 1)] = true;
    Main* menu = Open(catalog);
    AddComponent::List* list = menu->view().musicList;
    // Scroll to the end a screen at a time, as a fling would.
    for (int step = 0; step < 60 && list->lastItemIndex() < 59; ++step) {
        list->_content->rect.anchoredPosition.y += 700;
        host.Step();
    }
    ASSERT_EQ(list->lastItemIndex(), 59);
    for (ListItemBase* item : *list->items()) {
        auto* row = dynamic_cast<MusicListItem*>(item);
        const int song = menu->songOrder()[static_cast<size_t>(row->Index())] + 1;
        SCOPED_TRACE(song);
        EXPECT_EQ(row->title->text(), "Song " + std::to_string(song) + " ");
        if (song > 45) {
            EXPECT_EQ(ButtonOf(*row), "play");
            EXPECT_FALSE(Shown(row->Lock));
        } else if (song > 30) {
            EXPECT_EQ(ButtonOf(*row), "play");
            EXPECT_TRUE(Shown(row->Lock));
        } else {
            EXPECT_EQ(ButtonOf(*row), "coins");
        }
    }
    // Clicks follow the row's new song.
    MusicListItem* last = Row(59);
    ASSERT_NE(last, nullptr);
    Click(last->justTxt);
    EXPECT_EQ(SharedData::NumberIndex, 59);
}

// A catalog name that is no song number is never a dead row: its play button leads to the
// preparation screen, which says "Error" and forms no path from the name.
TEST_F(MainMenuTest, AnUnsafeSongNameLeadsToThePreparationScreensError) {
    for (const char* name : {"../../etc", "x", "0", "1234567890"}) {
        SCOPED_TRACE(name);
        Open({Song(name, "Odd", "Z", 2, 50)});
        ASSERT_NE(Row(0), nullptr);
        EXPECT_EQ(ButtonOf(*Row(0)), "play");
        Click(Row(0)->justTxt);
        ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_WAITING_SCENE; }, 600));
        host.Step(2);
        engine::Node* page = engine::Node::Find(Config::PAGE_WAITING_SCENE);
        ASSERT_NE(page, nullptr);
        auto* status = page->FindChild("descriptionState")->GetComponent<engine::Label>();
        EXPECT_EQ(status->text(), LocalizationManager::GetLocalizedValue("Error"));
        EXPECT_FALSE(SharedData::UnlockList.count("Z") && SharedData::UnlockList.at("Z")) << "nothing is unlocked";
        EXPECT_EQ(SharedData::Coins, 0) << "nothing is paid";
        SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
    }
}

TEST_F(MainMenuTest, CollectingAMultiplierOfTwoPays200CoinsAnd10Gems) {
    test::SetProfile({.xp = 65, .level = 3, .prizeCoefficient = 2, .levelUpDialog = true});
    test::SetWallet({.coins = 40, .gems = 5});
    Main* menu = Open(Songs(3, 1));
    ASSERT_TRUE(menu->view().dialogLevelUp->activeSelf());
    EXPECT_FALSE(SharedData::OpenDialogLevelUp);
    EXPECT_EQ(menu->view().txtCoinLevelUp->text(), "200");
    EXPECT_EQ(menu->view().txtGemLevelUp->text(), "10");
    EXPECT_EQ(menu->view().lvlDalogLvlUpTxt->text(), "3");
    EXPECT_EQ(menu->view().txtButtonDialogLevelUp->text(), "Collect");
    Click(menu->view().dialogLevelUpBtn);
    EXPECT_FALSE(menu->view().dialogLevelUp->activeSelf());
    EXPECT_EQ(SharedData::Coins, 240);
    EXPECT_EQ(SharedData::Diamond, 15);
    EXPECT_EQ(AccountManager::GetCoins(), 240);
    EXPECT_EQ(AccountManager::GetDiamonds(), 15);
    EXPECT_EQ(SharedData::PrizeCoefficient, 1);
    EXPECT_EQ(AccountManager::GetPrizeCoefficientLevel(), 1);
    EXPECT_TRUE(ReadsEventually(Wallet::Labels().coins, "240"));
    EXPECT_TRUE(ReadsEventually(Wallet::Labels().diamonds, "15"));
}

// The level star on the top bar counts in the language's digits, also when a level-up
// dialog sets it.
TEST_F(MainMenuTest, ThePersianLevelStarKeepsPersianDigitsAfterALevelUp) {
    UseLanguage("FA");
    Open(Songs(3, 1));   // the bar is made once and kept for the next visits
    ASSERT_NE(BottomNavEventManager::bottomNavEventManager, nullptr);
    SharedData::OpenDialogLevelUp = true;
    SharedData::PrizeCoefficient = 1;
    SharedData::Level = 3;
    SharedData::Xp = 65;
    SharedResources::OnPageSelected(Config::PAGE_WAITING_SCENE);   // a game, and back
    ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_WAITING_SCENE; }, 600));
    Open(Songs(3, 1));
    EXPECT_EQ(BottomNavEventManager::bottomNavEventManager->view().lvlTxt->text(), "۳");
}

TEST_F(MainMenuTest, BalancesNearTheIntLimitNeitherWrapNorGoNegative) {
    test::SetProfile({.prizeCoefficient = 3, .levelUpDialog = true});
    test::SetWallet({.coins = INT_MAX - 50, .gems = INT_MAX});
    Main* menu = Open(Songs(2, 2, INT_MAX));
    Click(menu->view().dialogLevelUpBtn);
    EXPECT_EQ(SharedData::Coins, INT_MAX);
    EXPECT_EQ(SharedData::Diamond, INT_MAX);
    EXPECT_EQ(AccountManager::GetCoins(), INT_MAX);
    Click(Row(0)->Coins);   // costs the whole balance
    EXPECT_EQ(SharedData::Coins, 0);
    Click(Row(1)->Coins);   // nothing left: the store opens
    EXPECT_EQ(SharedData::Coins, 0);
    EXPECT_TRUE(Top()->view().storeDialog->activeSelf());
}

TEST_F(MainMenuTest, ALargeCatalogOfOddEntriesStaysInsideItsRows) {
    std::vector<Asset> catalog;
    const std::string longTitle(500, 'W');
    const char* titles[] = {"", "آهنگ شماره یک", "Mixed متن 123", "🎵🎶 emoji 🎸", "duplicate"};
    for (int i = 1; i <= 10000; ++i) {
        Asset a = Song(std::to_string(i % 97 == 0 ? 5 : i), i % 7 == 0 ? longTitle : titles[i % 5],
                       "Artist " + std::to_string(i % 300), i % 9 - 1, i % 11 == 0 ? -50 : i);
        catalog.push_back(std::move(a));
    }
    catalog[17].metaData.reset();   // no description at all
    catalog[18].name.reset();       // no name
    Main* menu = Open(catalog);
    AddComponent::List* list = menu->view().musicList;
    EXPECT_LE(static_cast<int>(list->items()->size()), 2 * list->itemsVisible());
    for (int step = 0; step < 40; ++step) {
        list->_content->rect.anchoredPosition.y += 4000;
        host.Step();
        for (ListItemBase* item : *list->items()) {
            auto* row = dynamic_cast<MusicListItem*>(item);
            // At most 40 characters and the ellipsis, inside a clipped text area.
            EXPECT_LE(engine::DecodeUtf8(row->title->text()).size(), 42u);
            int shown = Shown(row->justTxt) + Shown(row->Coins) + Shown(row->diamond) + Shown(row->video);
            EXPECT_LE(shown, 1);
        }
    }
    EXPECT_EQ(list->_content->childCount(), static_cast<int>(list->items()->size()));
    EXPECT_GE(SharedData::Coins, 0);
}

// The video unlock through the real gate: the server allows a video, the scripted provider plays
// it to the end, and only then the song unlocks.
class MainMenuVideoTest : public MenuFixture {
protected:
    void Serve(const std::string& reply) {
        server = std::make_unique<FrameServer>([reply](const std::string&) { return FrameServer::Frame(reply); });
        TransportDriver::SetServerPort(server->port());
    }
    std::shared_ptr<ScriptedTapsell> tapsell = std::make_shared<ScriptedTapsell>();
    std::shared_ptr<ScriptedAdMob> adMob = std::make_shared<ScriptedAdMob>();
    std::unique_ptr<FrameServer> server;
};

TEST_F(MainMenuVideoTest, AWatchedVideoUnlocksTheSongAndAnUnfinishedOneLeavesItLocked) {
    AdsProviders::UseSdks(tapsell, adMob);
    Serve(R"({"response":100})");
    Open({Song("1", "Clip", "Band", 4), Song("2", "Other", "Other", 4)});
    EXPECT_FALSE(tapsell->initialized.empty());   // the menu's start initializes the providers
    Click(Row(0)->video);
    ASSERT_TRUE(host.StepUntil([&] { return !tapsell->requests.empty(); }));
    FromWorker([&] { tapsell->requests[0].listener.onAdAvailable("ad-1"); });
    ASSERT_TRUE(host.StepUntil([&] { return !tapsell->shown.empty(); }));
    EXPECT_FALSE(SharedData::UnlockList.at("Band"));
    FromWorker([&] { tapsell->Finish("ad-1", true); });
    ASSERT_TRUE(host.StepUntil([&] { return SharedData::UnlockList.at("Band"); }));
    host.Step();
    EXPECT_EQ(ButtonOf(*Row(0)), "play");
    EXPECT_FALSE(Shown(Row(0)->Lock));
    EXPECT_TRUE(nlohmann::json::parse(AccountManager::GetCatalogUnlock()).at("Band"));
    EXPECT_FALSE(SharedResources::waitingDialog->IsShowing());

    Click(Row(1)->video);
    ASSERT_TRUE(host.StepUntil([&] { return tapsell->requests.size() == 2; }));
    FromWorker([&] { tapsell->requests[1].listener.onAdAvailable("ad-2"); });
    ASSERT_TRUE(host.StepUntil([&] { return tapsell->shown.size() == 2; }));
    FromWorker([&] { tapsell->Finish("ad-2", false); });
    host.Step(30);
    EXPECT_FALSE(SharedData::UnlockList.at("Other"));
    EXPECT_EQ(ButtonOf(*Row(1)), "video");
}

} // namespace

// A row says what is known of its song: its best run, and once it was prepared, its length and
// how busy its chart is; a song never played nor prepared says nothing more.
TEST_F(MainMenuTest, ARowShowsItsSongsBestRunLengthAndDifficulty) {
    AccountManager::SetBestScore(42, 0);
    AccountManager::SetBestRun(0, 2, 1);
    AccountManager::SetSongShape(0, 151, 28);
    AccountManager::SetSongShape(2, 65, 41);   // prepared, never finished
    Open({Song("1", "Played", "Artist A", 1, 0), Song("2", "New", "Artist B", 1, 0),
          Song("3", "Prepared", "Artist C", 1, 0)});
    std::map<std::string, const MusicListItem*> rows;
    for (int i = 0; i < 3; ++i) rows[Row(i)->title->text()] = Row(i);
    ASSERT_EQ(rows.size(), 3u);
    const MusicListItem* played = rows.at("Played ");
    EXPECT_TRUE(Shown(played->itemDesc));
    EXPECT_EQ(played->itemDesc->text(), "Best 42 · 2/3 stars · 1/3 crowns");
    EXPECT_EQ(played->itemPrice->text(), "Artist A · 2:31 · medium");
    EXPECT_FALSE(Shown(rows.at("New ")->itemDesc));
    EXPECT_EQ(rows.at("New ")->itemPrice->text(), "Artist B");
    EXPECT_FALSE(Shown(rows.at("Prepared ")->itemDesc));
    EXPECT_EQ(rows.at("Prepared ")->itemPrice->text(), "Artist C · 1:05 · hard");

    struct Case {
        int seconds, tenths;
        const char* text;
    };
    for (const Case& c : {Case{59, 10, "0:59 · easy"}, Case{600, 20, "10:00 · medium"}, Case{61, 35, "1:01 · hard"}}) {
        AccountManager::SetSongShape(7, c.seconds, c.tenths);
        EXPECT_EQ(Main::ShapeText(7), c.text);
    }
    UseLanguage("FA");
    EXPECT_EQ(Main::ShapeText(2), "۱:۰۵، سخت");
    EXPECT_EQ(Main::RecordText(0), "بهترین ۴۲، ۲/۳ ستاره، ۱/۳ تاج");
}

TEST_F(MainMenuTest, RowsSlideInOneAfterAnotherAndEndInTheirPlaces) {
    Open(Songs(30, 1));
    AddComponent::List* list = Menu()->view().musicList;
    struct Seen {
        engine::Vec2 place;
        float offset;
        float alpha;
    };
    auto seen = [](int index) {
        MusicListItem* row = Row(index);
        auto* animator = row->node()->GetComponent<engine::Animator>();
        EXPECT_NE(animator, nullptr);
        return Seen{row->node()->rect.WorldPosition(), animator ? animator->Offset().x : 0.f,
                    animator ? animator->Alpha() : 1.f};
    };
    const Seen first = seen(0), fourth = seen(3);
    EXPECT_GT(first.offset, 0);
    EXPECT_LT(first.alpha, 1);
    EXPECT_GE(fourth.offset, first.offset);   // later rows start later
    host.Step(6);
    const Seen firstLater = seen(0), fourthLater = seen(3);
    EXPECT_LT(firstLater.offset, first.offset);
    EXPECT_GT(fourthLater.offset, firstLater.offset);
    // Only the drawing moves: the rows' places (and so their touches) stay where the list put them.
    EXPECT_EQ(firstLater.place.x, first.place.x);
    EXPECT_EQ(firstLater.place.y, first.place.y);
    host.Step(60);
    for (int i = 0; i < list->itemsVisible(); ++i) {
        const Seen done = seen(i);
        EXPECT_EQ(done.offset, 0) << "row " << i;
        EXPECT_EQ(done.alpha, 1) << "row " << i;
        EXPECT_EQ(Row(i)->title->text(), "Song " + std::to_string(i + 1) + " ");
    }
}

TEST_F(MainMenuTest, PersianRowsSlideInFromTheLeft) {
    UseLanguage("FA");
    Open(Songs(3, 1));
    auto* animator = Row(0)->node()->GetComponent<engine::Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_LT(animator->Offset().x, 0);
    host.Step(60);
    EXPECT_EQ(animator->Offset().x, 0);
}
