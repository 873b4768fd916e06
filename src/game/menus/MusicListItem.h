#pragma once
#include <functional>
#include <string>

#include "game/menus/ListItemBase.h"

namespace engine {
class Button;
class Image;
class Label;
class Node;
class Sprite;
}

namespace tessaly {

// One row of the song list: the song's title and artist, a lock while it is locked, and exactly
// the button its unlock path needs (play, coin price, gem price or video). The parts are found by
// the names of the row's children, a contract with the row template:
//   "Item Image", "lock", "Item Title", "Item Price", "Item desc", "justTxt" (play),
//   "diamond" (gem price), "experience" (coin price), "video"; a price button's label is the
//   first child of its first child, as is the play button's.
// Every click binding replaces the one before it.
class MusicListItem : public engine::Cloneable<MusicListItem, ListItemBase> {
public:
    using Action = std::function<void()>;

    engine::Image* _background = nullptr;
    engine::Image* itemImage = nullptr;
    engine::Image* Lock = nullptr;
    engine::Label* title = nullptr;
    engine::Label* itemPrice = nullptr;
    engine::Label* itemDesc = nullptr;
    engine::Button* justTxt = nullptr;
    engine::Button* diamond = nullptr;
    engine::Button* Coins = nullptr;
    engine::Button* video = nullptr;
    engine::Label* coinsTXT = nullptr;
    engine::Label* diamondTxt = nullptr;
    engine::Button* _button = nullptr;
    // The round icon ("Item Image"): the song's preview.
    engine::Button* preview = nullptr;

    void FindParts() override;

    // Shows the play button, captioned "Free" (isVideo) or "PLAY", running `action` on a click.
    void JustText(Action action, bool isVideo);
    // "X" and the price in the language's digits, in the text font (like the gem price).
    void CoinsCurrency(int value);
    void DiamondValue(int value);
    void VideoCurrency();
    void UnLock();
    void CoinsCurrencyUnActive();
    void DiamondValueUnActive();
    void VideoCurrencyUnActive();
    void SetTitle(const std::string& text);
    void SetPrice(const std::string& text);
    void SetBackgroundResources(const engine::Sprite* sprite);
    void SetItemImageResources(const engine::Sprite* sprite);

    void SetOnClickListener(Action action);
    void SetOnClickListenerJustText(Action action);
    void SetOnClickListenerCoins(Action action);
    void SetOnClickListenerDiamond(Action action);
    void SetOnClickListenerVideo(Action action);
    void SetOnClickListenerPreview(Action action);

    // Back to the template's look before a fill: lock shown, no button, empty texts, and the
    // click bindings dropped, so a reused row shows nothing of the song it showed before.
    void ResetToTemplate();

    // The play button's caption (first child of its first child).
    engine::Label* justTxtLabel() const { return _justTxtLabel; }

private:
    engine::Label* _justTxtLabel = nullptr;
};

// The label of a price or play button: the first child of its first child.
engine::Label* ButtonCaption(engine::Node* button);
// Replaces every click handler code has added to `button` by one that runs `action`.
void BindClick(engine::Button* button, std::function<void()> action);

} // namespace tessaly
