#pragma once

namespace tessaly {

// "MainMenu", built in code: the song list and its row template, the level-up dialog, and the
// top bar with its level panel and store (made once, then kept across loads).
class MainMenuScene {
public:
    static void Build();
    static void Register();
};

} // namespace tessaly
