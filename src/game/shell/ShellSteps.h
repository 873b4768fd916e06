#pragma once
#include <functional>

namespace tessaly {

// The parts of the shell's start-up and back key that belong to subsystems above the shell (the
// catalog, the top bar and its store). The shell cannot link those, so it calls them through
// these slots; GamePages::RegisterAll, which knows every subsystem, fills them. The shell logs an
// error when it needs a slot that nothing filled, so a program that forgot is told so.
struct ShellSteps {
    // Start-up, InitLibraries: starts the store product fetch (GetStoreProducts); its first step
    // sets loadCatalogStore.
    static inline std::function<void()> getStoreProducts;
    // Start-up, the catalog load at start: the catalog and the unlock list from the preference
    // store (the built-in catalog, the seeded unlock entry), then loadCatalogMusic.
    static inline std::function<void()> loadStoredCatalog;
    // Start-up, CheckAssets: the server catalog refresh in the background.
    static inline std::function<void()> checkAssets;
    // Back key, after the dialogs: the top bar hides its store or its level dialog if one shows;
    // true when it took the key.
    static inline std::function<bool()> topBarTakesBack;
};

} // namespace tessaly
