#pragma once
#include <string>

namespace engine {

// What the program tells the engine about itself: its name and where its own files are. The
// program sets them once, before its first frame (src/app/main.cpp; a test or a benchmark that
// relies on one of them sets it in its fixture). Every default is neutral: no variable is read, no
// installed copy is looked for and no log file is written until the program names them.
// Safe from any thread.
struct HostOptions {
    // The per-user data folder's name (SDL_GetPrefPath(appName, appName)) and the window's title.
    std::string appName = {};
    // The environment variable that, when set, names the data folder (Files::PersistentDataPath).
    std::string dataDirVariable = {};
    // The environment variable that, when set, names the assets folder (InstallLayout).
    std::string assetsDirVariable = {};
    // The environment variable naming a build tree, whose assets a program started outside it
    // uses when none are found next to the program (InstallLayout).
    std::string buildDirVariable = {};
    // The installed data below the program's prefix, "share/<name>" (InstallLayout).
    std::string shareFolder = {};
    // The log file's name in the data folder (Log::UseDataFolderFile).
    std::string logFile = {};

    static void Set(HostOptions options);
    static HostOptions Get();
    // The value of the environment variable `name`; empty when `name` is empty or it is not set.
    static std::string Variable(const std::string& name);
};

} // namespace engine
