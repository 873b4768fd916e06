#pragma once

namespace engine {
class Button;
class Image;
class Label;
class Node;
class Sprite;
}

namespace tessaly {

namespace AddComponent {
class List;
}
class ListItemBase;

// The parts of the top bar as the main menu's builder made them: the bar itself, the level panel
// and the store dialog. The top bar holds one and never changes it.
struct TopBarView {
    engine::Node* bar = nullptr;   // what shows on the pages with a top bar
    engine::Label* lvlTxt = nullptr;
    engine::Label* nextLevelXpTxt = nullptr;
    engine::Label* nowLevelTxt = nullptr;
    engine::Label* nextLevelTxt = nullptr;
    engine::Image* progressLevel = nullptr;
    engine::Image* progress = nullptr;
    engine::Label* sumStars = nullptr;
    engine::Label* sumCrown = nullptr;
    engine::Label* storeCoinHolder = nullptr;
    engine::Label* storeDiamondHolder = nullptr;
    engine::Button* changeLanguage = nullptr;
    // Opens the settings page ("SettingsPage").
    engine::Button* settingsButton = nullptr;
    const engine::Sprite* faSprite = nullptr;
    const engine::Sprite* enSprite = nullptr;
    engine::Label* levelDescribtion = nullptr;
    engine::Label* storeDialogTxt = nullptr;
    engine::Label* lvlDialogTxt = nullptr;
    engine::Node* dialogLevel = nullptr;
    engine::Node* storeDialog = nullptr;
    AddComponent::List* storeList = nullptr;
    ListItemBase* _listI_tem = nullptr;
    const engine::Sprite* coinSprite = nullptr;
};

} // namespace tessaly
