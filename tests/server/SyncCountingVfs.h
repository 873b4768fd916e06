#pragma once
// A SQLite file system for tests that passes everything to the default one and counts the syncs
// of write-ahead logs: a transaction is on disk once the log holding it is synced. It can also
// hold the next sync until the test lets it go, to line writes up behind it.
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tessaly::server::test {

class SyncCountingVfs {
public:
    // Becomes the default file system of the process until destroyed.
    SyncCountingVfs() {
        _real = sqlite3_vfs_find(nullptr);
        _vfs = *_real;
        _vfs.zName = "tessaly-sync-counting";
        _vfs.szOsFile = static_cast<int>(sizeof(File)) + _real->szOsFile;
        _vfs.pAppData = this;
        _vfs.xOpen = Open;
        Self() = this;
        sqlite3_vfs_register(&_vfs, 1);
    }
    ~SyncCountingVfs() {
        Release();
        sqlite3_vfs_unregister(&_vfs);
        sqlite3_vfs_register(_real, 1);
        Self() = nullptr;
    }

    int LogSyncs() const { return _logSyncs.load(); }
    // The next sync of a log waits inside until Release(); Hold returns at once.
    void HoldNextSync() {
        std::lock_guard lock(_mutex);
        _hold = true;
        _holding = false;
    }
    // Waits until a sync is being held.
    void WaitUntilHeld() {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _holding; });
    }
    void Release() {
        {
            std::lock_guard lock(_mutex);
            _hold = false;
        }
        _changed.notify_all();
    }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        bool log;
    };

    static SyncCountingVfs*& Self() {
        static SyncCountingVfs* self = nullptr;
        return self;
    }
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        auto* self = static_cast<SyncCountingVfs*>(vfs->pAppData);
        auto* f = reinterpret_cast<File*>(file);
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        f->log = (flags & SQLITE_OPEN_WAL) != 0;
        int rc = self->_real->xOpen(self->_real, name, f->real, flags, outFlags);
        f->base.pMethods = rc == SQLITE_OK && f->real->pMethods ? Methods(f->real->pMethods) : nullptr;
        return rc;
    }

    // The real file's methods, with xSync counted.
    // Files are opened from several threads (the store's writer and its readers), and kinds of
    // file have tables of their own: one forwarding table for each.
    static const sqlite3_io_methods* Methods(const sqlite3_io_methods* real) {
        static std::mutex mutex;
        static std::map<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>> tables;
        std::lock_guard lock(mutex);
        auto& table = tables[real];
        if (!table) {
            table = std::make_unique<sqlite3_io_methods>(*real);
            sqlite3_io_methods& methods = *table;
            methods.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
            methods.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), p, n, o); };
            methods.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
                return Real(f)->pMethods->xWrite(Real(f), p, n, o);
            };
            methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return Real(f)->pMethods->xTruncate(Real(f), n); };
            methods.xSync = [](sqlite3_file* f, int flags) {
                int rc = Real(f)->pMethods->xSync(Real(f), flags);
                if (reinterpret_cast<File*>(f)->log && Self()) Self()->Synced();
                return rc;
            };
            methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return Real(f)->pMethods->xFileSize(Real(f), n); };
            methods.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
            methods.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
            methods.xCheckReservedLock = [](sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); };
            methods.xFileControl = [](sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); };
            methods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
            methods.xDeviceCharacteristics = [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); };
            methods.xShmMap = [](sqlite3_file* f, int i, int s, int e, void volatile** p) {
                return Real(f)->pMethods->xShmMap(Real(f), i, s, e, p);
            };
            methods.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); };
            methods.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
            methods.xShmUnmap = [](sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); };
            methods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); };
            methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); };
        }
        return table.get();
    }

    void Synced() {
        ++_logSyncs;
        std::unique_lock lock(_mutex);
        if (!_hold) return;
        _holding = true;
        _changed.notify_all();
        _changed.wait(lock, [this] { return !_hold; });
    }

    sqlite3_vfs* _real = nullptr;
    sqlite3_vfs _vfs{};
    std::atomic<int> _logSyncs{0};
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _hold = false;
    bool _holding = false;
};

} // namespace tessaly::server::test
