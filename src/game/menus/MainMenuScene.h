#pragma once
#include <string>

namespace tessaly {

// "MainMenu", built in code: the song list and its row template, the level-up dialog, and the
// top bar with its level panel and store (made once, then kept across loads).
class MainMenuScene {
public:
    static void Build();
    // Also registers the previews "preview:MainMenu:EN", "preview:Store:FA", ...: the shell, a
    // player's balances and level in memory, then the menu with the store or the level panel
    // open, or with a level-up reward of two levels waiting ("preview:LevelUp:EN"; docs/cli.md).
    static void Register();
    static void BuildPreview(const std::string& view, const std::string& language);
};

} // namespace tessaly
