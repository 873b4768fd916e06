#include "server/AccountStore.h"

#include "server/PostgresStore.h"
#include "server/SqliteStore.h"

namespace tessaly::server {

std::unique_ptr<AccountStore> AccountStore::Open(const std::filesystem::path& dir, std::string& error) {
    return SqliteStore::Open(dir, error);
}

std::unique_ptr<AccountStore> AccountStore::Open(const std::string& database, const std::filesystem::path& dir,
                                                 std::string& error, int timeoutMs) {
    if (database.empty()) return SqliteStore::Open(dir, error);
    if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0)
        return PostgresStore::Open(database, error, timeoutMs);
    error = "--db takes a postgresql:// address (without it the accounts live in the --data folder)";
    return nullptr;
}

} // namespace tessaly::server
