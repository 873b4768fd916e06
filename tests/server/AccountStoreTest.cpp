// The store's writer: writes that arrive together share one transaction and one sync, and each is
// answered once its group is on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <set>
#include <vector>

#include "server/AccountStore.h"
#include "server/SyncCountingVfs.h"

namespace tessaly::server::test {
namespace {

namespace fs = std::filesystem;

class AccountStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tessaly-store-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override {
        store.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<AccountStore> store;
};

TEST_F(AccountStoreTest, RegistrationsThatArriveTogetherShareOneSync) {
    SyncCountingVfs vfs;
    std::string error;
    store = AccountStore::Open(dir, error);
    ASSERT_TRUE(store) << error;

    // The first registration's sync is held; fifty more arrive meanwhile.
    vfs.HoldNextSync();
    std::promise<std::optional<AccountStore::Account>> first;
    store->RegisterGuest([&](std::optional<AccountStore::Account> a) { first.set_value(std::move(a)); });
    vfs.WaitUntilHeld();
    constexpr int TOGETHER = 50;
    std::vector<std::promise<std::optional<AccountStore::Account>>> answers(TOGETHER);
    for (auto& answer : answers)
        store->RegisterGuest([&answer](std::optional<AccountStore::Account> a) { answer.set_value(std::move(a)); });
    int before = vfs.LogSyncs();
    vfs.Release();

    ASSERT_TRUE(first.get_future().get());
    std::set<int> ids;
    for (auto& answer : answers) {
        auto account = answer.get_future().get();
        ASSERT_TRUE(account);
        ids.insert(account->id);
        // Answered only once on disk: the reader sees it.
        EXPECT_TRUE(store->Find(account->id)) << account->id;
        EXPECT_EQ(store->Authenticate(account->id, account->credential), AccountStore::Auth::Ok);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(TOGETHER));
    // One transaction for the fifty, not fifty (a sync or two: the first's, then the group's).
    EXPECT_LE(vfs.LogSyncs() - before, 2);
    store.reset();   // before the file system it opened its files on goes
}

TEST_F(AccountStoreTest, PurchasesQueuedTogetherEachSeeTheBalanceBeforeThem) {
    std::string error;
    store = AccountStore::Open(dir, error);
    ASSERT_TRUE(store) << error;
    std::promise<std::optional<AccountStore::Account>> registered;
    store->RegisterGuest([&](std::optional<AccountStore::Account> a) { registered.set_value(std::move(a)); });
    auto guest = registered.get_future().get();
    ASSERT_TRUE(guest);

    struct Case {
        const char* name;
        std::int32_t price;
        AccountStore::Purchase expected;
        int coinsAfter;
    };
    const Case cases[] = {
        {"affordable", 10, AccountStore::Purchase::Done, 100},
        {"beyond the gems", 500, AccountStore::Purchase::NotEnoughGems, 100},
        {"the rest of the gems", 10, AccountStore::Purchase::Done, 200},
        {"none left", 10, AccountStore::Purchase::NotEnoughGems, 200},
    };
    std::vector<std::promise<std::pair<AccountStore::Purchase, int>>> outcomes(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        store->BuyWithGems(guest->id, cases[i].price, 100, [&outcomes, i](AccountStore::Purchase p, const AccountStore::Account& a) {
            outcomes[i].set_value({p, a.coins});
        });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto [purchase, coins] = outcomes[i].get_future().get();
        EXPECT_EQ(purchase, cases[i].expected);
        EXPECT_EQ(coins, cases[i].coinsAfter);
    }
    auto after = store->Find(guest->id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->coins, 200);
    EXPECT_EQ(after->gems, 0);

    // After the store stops, a write is refused at once instead of waiting forever.
    store->Stop();
    std::promise<bool> refused;
    store->RegisterGuest([&](std::optional<AccountStore::Account> a) { refused.set_value(!a); });
    EXPECT_TRUE(refused.get_future().get());
}

} // namespace
} // namespace tessaly::server::test
