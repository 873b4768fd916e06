#pragma once

namespace engine {
class Button;
class Label;
class Node;
}

namespace tessaly {

namespace AddComponent {
class List;
}
class ListItemBase;

// The parts of "MainMenu" that Main works with, as MainMenuScene::Build made them: the song
// list with its row template and the level-up dialog. Main holds one and never changes it.
struct MainMenuView {
    AddComponent::List* musicList = nullptr;
    ListItemBase* _listItemMusic = nullptr;
    engine::Node* dialogLevelUp = nullptr;
    engine::Button* dialogLevelUpBtn = nullptr;
    engine::Label* lvlDalogLvlUpTxt = nullptr;
    engine::Label* txtButtonDialogLevelUp = nullptr;
    engine::Label* txtCoinLevelUp = nullptr;
    engine::Label* txtGemLevelUp = nullptr;
};

} // namespace tessaly
