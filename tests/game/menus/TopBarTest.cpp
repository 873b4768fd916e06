// The top bar on the headless host: one bar kept across loads, the level and the level panel,
// the store list and its trades, the product fetch with its two tries, the back key and the
// language switch.
#include "game/ads/AdsTestKit.h"
#include "game/menus/MenuFixture.h"
#include "game/net/JsonHelper.h"
#include "game/shell/ShellSteps.h"
#include "game/shell/Toast.h"
#include "engine/core/World.h"
#include "engine/ui/RtlLabel.h"
#include "game/progression/Level.h"
#include "game/state/SharedState.h"

using namespace tessaly;
using namespace tessaly::test;

namespace {

Product Coins(int id, int coins, float price) {
    Product p;
    p.id = id;
    p.name = "coin";
    p.category = "coins";
    p.coins = coins;
    p.price = price;
    return p;
}

Product Video(int id, int gems) {
    Product p;
    p.id = id;
    p.name = "gem";
    p.category = "video_ad";
    p.coins = gems;
    return p;
}

class TopBarTest : public MenuFixture {
protected:
    // The store's rows once the list is built.
    std::vector<StoreListItem*> StoreRows() {
        std::vector<StoreListItem*> rows;
        if (!Top()->view().storeList->items()) return rows;
        for (ListItemBase* item : *Top()->view().storeList->items()) rows.push_back(dynamic_cast<StoreListItem*>(item));
        return rows;
    }
    bool StoreBuilt() {
        return host.StepUntil([] { return Top() && Top()->view().storeList->items().has_value(); }, 600);
    }
};

TEST_F(TopBarTest, OneTopBarLivesAcrossLoadsAndShowsOnlyOnTheMenuAndTheResultPage) {
    Open(Songs(3, 1));
    BottomNavEventManager* first = Top();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->view().bar->activeSelf());
    SharedResources::OnPageSelected(Config::PAGE_WAITING_SCENE);
    ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_WAITING_SCENE; }, 600));
    EXPECT_EQ(Top(), first);
    EXPECT_FALSE(first->view().bar->activeSelf());
    Open(Songs(3, 1));
    EXPECT_EQ(Top(), first);   // the menu's new bar removed itself
    host.Step();
    int bars = 0;
    for (auto& root : engine::World::roots())
        if (root->name == BottomNavEventManager::NODE_NAME && !root->isDestroyed()) ++bars;
    EXPECT_EQ(bars, 1);
    EXPECT_TRUE(first->view().bar->activeSelf());
    // The shell (its dialogs) draws over the bar, and the bar over the page.
    const auto& roots = engine::World::roots();
    EXPECT_EQ(roots.back().get(), SharedResources::sharedResources->node());
    EXPECT_EQ(roots[roots.size() - 2].get(), first->node());
}

TEST_F(TopBarTest, TheBarCountsTheBalancesUpAndShowsTheLevel) {
    test::SetWallet({.coins = 1250, .gems = 7});
    test::SetProfile({.xp = 0});
    Open(Songs(3, 1));
    EXPECT_EQ(SharedData::Level, 0);
    EXPECT_EQ(Top()->view().lvlTxt->text(), "0");
    EXPECT_TRUE(ReadsEventually(BottomNavEventManager::coinsTxt, "1250"));
    EXPECT_TRUE(ReadsEventually(BottomNavEventManager::diamondTxt, "7"));
}

TEST_F(TopBarTest, TheLevelPanelAtXp10ShowsLevel1OnItsWayTo2) {
    struct Case {
        int xp;
        int level;
        const char* progress;
        float fill;
        const char* now;
        const char* next;
    };
    const Case cases[] = {{10, 1, "0/20", 0.f, "1", "2"}, {45, 2, "15/30", 0.5f, "2", "3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xp);
        test::SetProfile({.xp = c.xp, .sumStars = 12, .sumCrown = 4});
        Level::ApplyAtStart();
        Open(Songs(2, 1));
        EXPECT_EQ(SharedData::Level, c.level);
        Top()->openDialogLevel();
        EXPECT_TRUE(Top()->view().dialogLevel->activeSelf());
        EXPECT_EQ(Top()->view().nextLevelXpTxt->text(), c.progress);
        EXPECT_FLOAT_EQ(Top()->view().progressLevel->fillAmount(), c.fill);
        EXPECT_FLOAT_EQ(Top()->view().progress->fillAmount(), c.fill);
        EXPECT_EQ(Top()->view().nowLevelTxt->text(), c.now);
        EXPECT_EQ(Top()->view().nextLevelTxt->text(), c.next);
        EXPECT_EQ(Top()->view().sumStars->text(), "12");
        EXPECT_EQ(Top()->view().sumCrown->text(), "4");
        // The back key closes the panel.
        EXPECT_TRUE(ShellSteps::topBarTakesBack());
        EXPECT_FALSE(Top()->view().dialogLevel->activeSelf());
        EXPECT_FALSE(ShellSteps::topBarTakesBack());
    }
}

TEST_F(TopBarTest, StoreRowsAreFilledByCategoryAndAReusedRowLosesItsVideoIcon) {
    std::vector<Product> products;
    for (int i = 0; i < 30; ++i) products.push_back(i % 2 ? Coins(i, 100 * i, 10.f * static_cast<float>(i)) : Video(i, 5));
    products[3].category = "cards";   // another category: no title, no price
    SharedData::Store::Products = products;
    Open(Songs(2, 1));
    ASSERT_TRUE(StoreBuilt());
    Top()->StoreDialog();
    auto check = [&] {
        for (StoreListItem* row : StoreRows()) {
            const Product& p = products[static_cast<size_t>(row->Index())];
            SCOPED_TRACE(row->Index());
            if (p.category == "video_ad") {
                EXPECT_EQ(row->title->text(), "x5");
                EXPECT_EQ(row->itemPrice->text(), "Free");
                EXPECT_TRUE(row->iconVideo->node()->activeSelf());
            } else if (p.category == "coins") {
                EXPECT_EQ(row->title->text(), "x" + std::to_string(p.coins));
                EXPECT_EQ(row->itemPrice->text(), std::to_string(row->Index() * 10) + " Gem");
                EXPECT_FALSE(row->iconVideo->node()->activeSelf());
                EXPECT_EQ(row->itemImage->sprite, Top()->view().coinSprite);
            } else {
                EXPECT_EQ(row->title->text(), "");
                EXPECT_EQ(row->itemPrice->text(), "");
                EXPECT_FALSE(row->iconVideo->node()->activeSelf());
                EXPECT_NE(row->itemImage->sprite, Top()->view().coinSprite);
            }
        }
    };
    check();
    AddComponent::List* list = Top()->view().storeList;
    for (int step = 0; step < 40 && list->lastItemIndex() < 29; ++step) {
        list->_content->rect.anchoredPosition.y += 300;
        host.Step();
    }
    EXPECT_EQ(list->lastItemIndex(), 29);
    check();
}

TEST_F(TopBarTest, ACoinsTradeAt10GemsSucceedsAndAt9ShowsTheToast) {
    SharedData::Store::Products = {Coins(157, 100, 10.f)};
    for (int gems : {10, 9}) {
        SCOPED_TRACE(gems);
        test::SetWallet({.coins = 30, .gems = gems});
        AccountManager::SetDiamonds(gems);
        AccountManager::SetCoins(30);
        Open(Songs(2, 1));
        ASSERT_TRUE(StoreBuilt());
        Top()->StoreDialog();
        EXPECT_EQ(Top()->view().storeDiamondHolder->text(), std::to_string(gems));
        ASSERT_EQ(StoreRows().size(), 1u);
        Click(StoreRows()[0]->_button);
        Confirm("Do you want to purchase this item for 10 Gems?");
        if (gems == 10) {
            EXPECT_EQ(SharedData::Diamond, 0);
            EXPECT_EQ(SharedData::Coins, 130);
            EXPECT_EQ(AccountManager::GetDiamonds(), 0);
            EXPECT_EQ(AccountManager::GetCoins(), 130);
            EXPECT_FALSE(Top()->view().storeDialog->activeSelf());
            EXPECT_FALSE(Toast::IsShowing());
            EXPECT_TRUE(ReadsEventually(BottomNavEventManager::coinsTxt, "130"));
        } else {
            EXPECT_EQ(SharedData::Diamond, 9);
            EXPECT_EQ(SharedData::Coins, 30);
            EXPECT_EQ(AccountManager::GetDiamonds(), 9);
            EXPECT_TRUE(Top()->view().storeDialog->activeSelf());
            ASSERT_TRUE(Toast::IsShowing());
            EXPECT_EQ(Toast::MessageLabel()->text(), "You don't have enough Gems");
            EXPECT_TRUE(host.StepUntil([] { return !Toast::IsShowing(); }, 60 * 4));
        }
        Top()->CloseDialog(Top()->view().storeDialog);
        SharedResources::OnPageSelected(Config::PAGE_WAITING_SCENE);
        ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_WAITING_SCENE; }, 600));
    }
}

TEST_F(TopBarTest, ProductsWithNegativeAmountsOrPricesTradeNothing) {
    SharedData::Store::Products = {Coins(1, 100, -10.f), Coins(2, -100, 1.f)};
    test::SetWallet({.coins = 5, .gems = 5});
    Open(Songs(2, 1));
    ASSERT_TRUE(StoreBuilt());
    Top()->StoreDialog();
    for (StoreListItem* row : StoreRows()) {
        Click(row->_button);
        EXPECT_FALSE(SharedResources::yesOrNoDialog->IsShowing());
        Top()->Trade(SharedData::Store::Products[static_cast<size_t>(row->Index())]);
    }
    EXPECT_EQ(SharedData::Diamond, 5);
    EXPECT_EQ(SharedData::Coins, 5);
}

class TopBarVideoTest : public TopBarTest {
protected:
    std::shared_ptr<ScriptedTapsell> tapsell = std::make_shared<ScriptedTapsell>();
    std::shared_ptr<ScriptedAdMob> adMob = std::make_shared<ScriptedAdMob>();
    std::unique_ptr<FrameServer> server;
};

TEST_F(TopBarVideoTest, AWatchedStoreVideoAddsItsGemsAndClosesTheStore) {
    AdsProviders::UseSdks(tapsell, adMob);
    server = std::make_unique<FrameServer>([](const std::string&) { return FrameServer::Frame(R"({"response":100})"); });
    TransportDriver::SetServerPort(server->port());
    SharedData::Store::Products = {Video(154, 5)};
    test::SetWallet({.gems = 3});
    Open(Songs(2, 1));
    ASSERT_TRUE(StoreBuilt());
    Top()->StoreDialog();
    Click(StoreRows()[0]->_button);
    ASSERT_TRUE(host.StepUntil([&] { return !tapsell->requests.empty(); }));
    FromWorker([&] { tapsell->requests[0].listener.onAdAvailable("ad-1"); });
    ASSERT_TRUE(host.StepUntil([&] { return !tapsell->shown.empty(); }));
    EXPECT_EQ(SharedData::Diamond, 3);
    FromWorker([&] { tapsell->Finish("ad-1", true); });
    ASSERT_TRUE(host.StepUntil([] { return SharedData::Diamond == 8; }));
    EXPECT_EQ(AccountManager::GetDiamonds(), 8);
    EXPECT_FALSE(Top()->view().storeDialog->activeSelf());
    EXPECT_FALSE(SharedResources::waitingDialog->IsShowing());
    EXPECT_TRUE(ReadsEventually(BottomNavEventManager::diamondTxt, "8"));
}

TEST_F(TopBarTest, TwoFailedProductRequestsLeaveTheBuiltInProducts) {
    SharedData::Store::Products.clear();
    SharedData::CountTry = 0;
    // The server's port is closed: both requests fail, 3000 ms apart.
    ShellSteps::getStoreProducts();
    EXPECT_TRUE(StartupGate::loadCatalogStore);
    ASSERT_TRUE(host.StepUntil([] { return !SharedData::Store::Products.empty(); }));
    EXPECT_EQ(SharedData::CountTry, 2);
    auto builtIn = JsonHelper::GetList<Product>(SharedData::FirstCatalogListStore);
    ASSERT_TRUE(builtIn.has_value());
    EXPECT_EQ(SharedData::Store::Products, *builtIn);
    ASSERT_EQ(SharedData::Store::Products.size(), 4u);
    // A later run of the fetch asks no more.
    SharedData::Store::Products.clear();
    ShellSteps::getStoreProducts();
    host.Step();
    EXPECT_EQ(SharedData::CountTry, 2);
    EXPECT_EQ(SharedData::Store::Products, *builtIn);
}

TEST_F(TopBarTest, TheServersProductsReplaceNothingElse) {
    auto server = std::make_unique<FrameServer>([](const std::string&) {
        return FrameServer::Frame(R"({"response":100,"products":[{"id":9,"name":"x","coins":50,"price":4.5,"category":"coins"}]})");
    });
    TransportDriver::SetServerPort(server->port());
    SharedData::Store::Products.clear();
    ShellSteps::getStoreProducts();
    ASSERT_TRUE(host.StepUntil([] { return !SharedData::Store::Products.empty(); }));
    ASSERT_EQ(SharedData::Store::Products.size(), 1u);
    EXPECT_EQ(SharedData::Store::Products[0].coins, 50);
    EXPECT_EQ(SharedData::CountTry, 0);
    Open(Songs(2, 1));
    ASSERT_TRUE(StoreBuilt());
    EXPECT_EQ(StoreRows()[0]->itemPrice->text(), "4.5 Gem");
}

TEST_F(TopBarTest, ProductsThatArriveOffTheMenuFillTheStoreOnTheNextVisit) {
    SharedData::Store::Products.clear();
    Open(Songs(2, 1));
    host.Step(10);
    EXPECT_FALSE(Top()->view().storeList->items().has_value());
    SharedResources::OnPageSelected(Config::PAGE_WAITING_SCENE);
    ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_WAITING_SCENE; }, 600));
    SharedData::Store::Products = {Coins(1, 100, 10.f), Video(2, 5)};
    host.Step(10);
    EXPECT_FALSE(Top()->view().storeList->items().has_value());
    Open(Songs(2, 1));
    ASSERT_TRUE(StoreBuilt());
    EXPECT_EQ(StoreRows().size(), 2u);
}

TEST_F(TopBarTest, TheBackKeyClosesTheStoreBeforeTheLevelPanel) {
    Open(Songs(2, 1));
    Top()->openDialogLevel();
    Top()->StoreDialog();
    EXPECT_TRUE(BottomNavEventManager::TakeBack());
    EXPECT_FALSE(Top()->view().storeDialog->activeSelf());
    EXPECT_TRUE(Top()->view().dialogLevel->activeSelf());
    EXPECT_TRUE(BottomNavEventManager::TakeBack());
    EXPECT_FALSE(Top()->view().dialogLevel->activeSelf());
    EXPECT_FALSE(BottomNavEventManager::TakeBack());
}

TEST_F(TopBarTest, TheLanguageToggleSwitchesAndRestartsAtTheSplash) {
    struct Case {
        const char* from;
        const char* to;
        const char* question;
    };
    const Case cases[] = {{"FA", "EN", "ايا ميخواي زبان رو عوض كني؟"},
                          {"EN", "FA", "Do you want to change the language?"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        UseLanguage(c.from);
        Open(Songs(2, 1));
        BottomNavEventManager* before = Top();
        SharedResources* shell = SharedResources::sharedResources;
        auto* toggle = before->view().changeLanguage->node()->GetComponent<engine::Image>();
        EXPECT_EQ(toggle->sprite, std::string(c.from) == "FA" ? before->view().enSprite : before->view().faSprite);
        Click(before->view().changeLanguage);
        Confirm(c.question);
        EXPECT_EQ(AccountManager::GetLanguage(), c.to);
        EXPECT_EQ(SharedData::UserData::Language, c.to);
        ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_SPALSH_SCREEN; }, 600));
        host.Step();
        // A new shell; the old bar is gone.
        EXPECT_NE(SharedResources::sharedResources, nullptr);
        EXPECT_NE(SharedResources::sharedResources, shell);
        EXPECT_EQ(Top(), nullptr);
        EXPECT_EQ(engine::Node::Find(BottomNavEventManager::NODE_NAME), nullptr);
        EXPECT_EQ(engine::Node::Find(AdsProviders::NODE_NAME), nullptr);   // made afresh by the menu
        // The new shell goes on to the main menu, as the requested page never changed.
        LocalizationManager::LoadLocalizedText(c.to);
        ASSERT_TRUE(host.StepUntil([] { return Menu() && Menu()->view().musicList->items(); }, 600));
        ASSERT_NE(Top(), nullptr);
        auto* newToggle = Top()->view().changeLanguage->node()->GetComponent<engine::Image>();
        EXPECT_EQ(newToggle->sprite, std::string(c.to) == "FA" ? Top()->view().enSprite : Top()->view().faSprite);
        SharedResources::OnPageSelected(Config::PAGE_WAITING_SCENE);
        ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_WAITING_SCENE; }, 600));
    }
}

} // namespace

TEST_F(TopBarTest, TheCogOpensTheSettingsPageAndTheBackKeyComesBack) {
    Open(Songs(3, 1));
    ASSERT_NE(Top()->view().settingsButton, nullptr);
    Click(Top()->view().settingsButton);
    ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_SETTINGS; }, 600));
    EXPECT_EQ(SharedResources::CURRENT_PAGE, Config::PAGE_SETTINGS);
    EXPECT_FALSE(Top()->view().bar->activeSelf());   // the page has a header of its own
    host.PressBack();
    ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_MAIN_MENU; }, 600));
    EXPECT_TRUE(Top()->view().bar->activeSelf());
}
