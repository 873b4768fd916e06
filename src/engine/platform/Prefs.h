#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// The key/value preference store: integer and text values, one row per key, on SQLite (WAL,
// synchronous=FULL). Every write is committed to disk before it returns (inside WriteTogether,
// before that returns), so an acknowledged write survives a kill at any moment. A damaged or
// unreadable database is moved aside (renamed with a ".damaged-<time>" suffix) with a log line and
// the store starts empty. Main thread only.
//
// A key holds one value of one kind; writing the other kind replaces it. Reading a key with the
// other accessor (GetInt of a text value, GetString of an integer) yields the default, as for a
// missing key; HasKey is true for either kind. A store that exists but cannot be written (its file
// or folder is read only) is not damaged: it is opened read only with a log line that says so,
// reads give its stored values and writes are dropped with a log line. When the store cannot be
// opened at all, reads yield the defaults and writes are dropped with a log line.
class Prefs {
public:
    // Opens "prefs.sqlite" in the persistent data folder on first use, or the given file.
    // False when no usable store could be made there (the calls then act as described above).
    static bool Open(const std::filesystem::path& file);
    static void Close();

    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetInt(std::string_view key, int value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);

    // Runs `change` and commits the writes and deletions it makes in one transaction when it
    // returns: on the disk all of them, or none when one of them or the commit fails (logged). A
    // durable commit is the slow part of a write (in a browser, a commit to IndexedDB), so
    // changes that belong together are cheaper this way; reads inside see the changes. True when
    // everything was committed; nothing in `change` is durable before it returns. Inside another
    // WriteTogether it joins that one. When `change` throws, nothing is saved and the exception
    // goes on to the caller.
    static bool WriteTogether(const std::function<void()>& change);

    // Runs the statements of an open, a write and a read on a private database in memory, which
    // is then thrown away; the store is not touched. Any thread, at any time. In a browser each
    // WebAssembly function is compiled on its first call, by the thread that calls it, and then
    // serves every thread: run on a worker while the main thread does other work, it spares the
    // main thread compiling SQLite when the store opens.
    static void WarmUp();
};

} // namespace engine
