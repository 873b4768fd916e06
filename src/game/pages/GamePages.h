#pragma once

namespace tessaly {

// The game's page list as the scene system knows it.
class GamePages {
public:
    // Registers "GameScene", "ResultPage" and "WaitingScene", fills the shell's start-up slots for
    // the song catalog, then the shell's pages ("SplashScreen" and
    // placeholders for the pages whose screens do not exist yet).
    static void RegisterAll();
    // Gives the shell each page's answer to the back key (its TakeBack), by page name.
    static void RegisterBackKeys();
};

} // namespace tessaly
