// The account store on a disk that fills up and under a power cut: no reply says a write was made
// that the disk does not hold, and no reply goes out before its write is on disk.
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <set>

#include "server/ServerFixture.h"
#include "server/SyncCountingVfs.h"

namespace tessaly::server::test {
namespace {

using nlohmann::json;

// A data folder whose file system fills up when the test says so: a 300 KiB tmpfs where the test
// may mount one; elsewhere the process's file size limit, set to what the log file holds already,
// so that every later commit fails to write its log like on a full disk.
class FillingDisk {
public:
    explicit FillingDisk(const fs::path& folder) : _folder(folder) {
        fs::create_directories(folder);
        _mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=300k") == 0;
    }
    ~FillingDisk() {
        Free();
        if (_mounted) ::umount2(_folder.c_str(), MNT_DETACH);
    }
    void Fill() {
        if (_mounted) {
            std::ofstream filler(_folder / "filler", std::ios::binary);
            std::string block(4096, 'f');
            while (filler.write(block.data(), block.size())) filler.flush();
            return;
        }
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        _saved = limit;
        limit.rlim_cur = static_cast<rlim_t>(fs::file_size(_folder / "accounts.sqlite3-wal"));
        ::setrlimit(RLIMIT_FSIZE, &limit);
        _limited = true;
    }
    void Free() {
        std::error_code ec;
        fs::remove(_folder / "filler", ec);
        if (_limited) ::setrlimit(RLIMIT_FSIZE, &_saved);
        _limited = false;
    }

private:
    fs::path _folder;
    bool _mounted = false;
    bool _limited = false;
    rlimit _saved{};
};

struct Row {
    int coins = -1;
    int gems = -1;
};

// An account's balances as the database file holds them.
std::optional<Row> Stored(const fs::path& data, int id) {
    sqlite3* db = nullptr;
    std::optional<Row> row;
    if (sqlite3_open_v2((data / "accounts.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "SELECT coins, gems FROM accounts WHERE id = ?1", -1, &q, nullptr);
        sqlite3_bind_int(q, 1, id);
        if (sqlite3_step(q) == SQLITE_ROW) row = Row{sqlite3_column_int(q, 0), sqlite3_column_int(q, 1)};
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return row;
}

json Session(const json& guest) { return {{"id", guest["id"]}, {"credential", guest["credential"]}}; }

TEST_F(ServerFixture, AWriteTheDiskCouldNotTakeIsAnsweredAsAFailure) {
    FillingDisk disk(options.data);
    Start();
    json a = SocketExchange(SocketPort(), {{"request", 1063}})["account"];
    ASSERT_TRUE(a.is_object());

    disk.Fill();
    struct Case {
        const char* name;
        json request;
    };
    const Case cases[] = {
        {"registration", {{"request", 1063}}},
        {"purchase", {{"request", 1009}, {"subRequest", 1116}, {"account", Session(a)},
                      {"product", {{"sku", "tessaly_consumable_coin_120"}}}}},
        {"video", {{"request", 1009}, {"subRequest", 1056}, {"account", Session(a)}}},
    };
    std::set<int> given = {a["id"].get<int>()};
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            json reply = SocketExchange(SocketPort(), c.request);
            EXPECT_EQ(reply.value("response", 0), -100) << reply.dump();
            EXPECT_TRUE(reply["message"].is_string()) << reply.dump();
            if (reply.contains("account") && reply["account"].contains("id") && c.request["request"] == 1063)
                given.insert(reply["account"]["id"].get<int>());
        }
    }
    disk.Free();

    // Nothing the replies refused was stored: the purchase left the balances as they were.
    std::optional<Row> row = Stored(options.data, a["id"]);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->coins, 0);
    EXPECT_EQ(row->gems, 20);
    // With room again, a new guest gets an id nobody was given and is stored.
    json b = SocketExchange(SocketPort(), {{"request", 1063}})["account"];
    ASSERT_TRUE(b.is_object());
    EXPECT_EQ(given.count(b["id"].get<int>()), 0u) << b.dump();
    EXPECT_TRUE(Stored(options.data, b["id"]));
    json bought = SocketExchange(SocketPort(), {{"request", 1009}, {"subRequest", 1116}, {"account", Session(b)},
                                                {"product", {{"sku", "tessaly_consumable_coin_120"}}}});
    EXPECT_EQ(bought.value("response", 0), 100);
    EXPECT_EQ(Stored(options.data, b["id"])->coins, 100);
    server.reset();
}

TEST_F(ServerFixture, EveryWriteIsOnDiskBeforeItsReply) {
    SyncCountingVfs vfs;
    Start();
    json guest;
    for (int i = 0; i < 10; ++i) {
        int before = vfs.LogSyncs();
        guest = SocketExchange(SocketPort(), {{"request", 1063}})["account"];
        ASSERT_TRUE(guest.is_object());
        EXPECT_GT(vfs.LogSyncs(), before) << "registration " << i + 1 << " was answered before it was synced";
    }
    const json writes[] = {
        {{"request", 1009}, {"subRequest", 1056}, {"account", Session(guest)}},
        {{"request", 1009}, {"subRequest", 1116}, {"account", Session(guest)}, {"product", {{"sku", "tessaly_consumable_coin_120"}}}},
    };
    for (const json& write : writes) {
        int before = vfs.LogSyncs();
        EXPECT_EQ(HttpExchange(HttpPort(), write).value("response", 0), 100);
        EXPECT_GT(vfs.LogSyncs(), before) << write.dump();
    }
    server.reset();
}

} // namespace
} // namespace tessaly::server::test
