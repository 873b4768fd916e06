#pragma once

namespace tessaly {

// The game's page list as the scene system knows it.
class GamePages {
public:
    // Registers "GameScene" and "ResultPage", then the shell's pages ("SplashScreen" and
    // placeholders for the pages whose screens do not exist yet).
    static void RegisterAll();
};

} // namespace tessaly
