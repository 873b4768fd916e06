#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The app's persistent data folder and whole-file reads and writes. Safe from any thread.
class Files {
public:
    // The folder the host options' data-folder variable names when it is set, else
    // SDL_GetPrefPath(appName, appName), else "<appname>-data" in the current folder; created on
    // first use.
    static const std::filesystem::path& PersistentDataPath();
    // Tests and tools: point the data folder somewhere else; an empty path resolves it again on next use.
    static void SetPersistentDataPath(const std::filesystem::path& path);

    static bool CreateDirectories(const std::filesystem::path& dir);
    static bool Exists(const std::filesystem::path& file);
    // The whole file; nullopt when it is missing or cannot be read (the latter with a log line).
    static std::optional<std::string> ReadAll(const std::filesystem::path& file);
    // Replaces the file atomically: temporary file in the same folder, fsync, rename, fsync of the
    // folder. Creates missing folders. False (and a log line) on failure; the old file is intact.
    static bool WriteAll(const std::filesystem::path& file, std::string_view bytes);
    // Removes the temporary files that writes of `file` left behind when their process was killed
    // before the rename: those of this process and of processes no longer running (a write of
    // another running process is left alone). Call it only while this process is not writing
    // `file`. The number of files removed.
    static int RemoveUnfinishedWrites(const std::filesystem::path& file);
};

} // namespace engine
