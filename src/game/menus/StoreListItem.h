#pragma once
#include <functional>
#include <string>

#include "game/menus/ListItemBase.h"

namespace engine {
class Button;
class Image;
class Label;
class Sprite;
}

namespace tessaly {

// One row of the store list. Parts found by the row template's child names: "Item Image",
// "Item Title", "Item Price", and the video icon as the first child of "holder"; the row's own
// image and button.
class StoreListItem : public engine::Cloneable<StoreListItem, ListItemBase> {
public:
    engine::Image* _background = nullptr;
    engine::Image* itemImage = nullptr;
    engine::Image* iconVideo = nullptr;
    engine::Label* title = nullptr;
    engine::Label* itemPrice = nullptr;
    engine::Label* itemDesc = nullptr;   // not used
    engine::Button* _button = nullptr;

    void FindParts() override;

    void SetTitle(const std::string& text);
    void SetPrice(const std::string& text);
    // Shows the video icon and the price "Free", aligned middle-left.
    void ShowIconVideo();
    void SetBackgroundResources(const engine::Sprite* sprite);
    void SetItemImageResources(const engine::Sprite* sprite);
    void SetOnClickListener(std::function<void()> action);

    // Back to the template's look before a fill: no video icon, the template's picture and price
    // alignment, empty texts, no click binding.
    void ResetToTemplate();

private:
    const engine::Sprite* _templateImage = nullptr;
    int _templateAlignment = 0;
    bool _templateSaved = false;
};

} // namespace tessaly
