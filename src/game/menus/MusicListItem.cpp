#include "game/menus/MusicListItem.h"

#include "engine/core/Node.h"
#include "engine/platform/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/shell/LocalizedLabel.h"
#include "game/state/LocalizationManager.h"

namespace tessaly {

namespace {
template <class T>
T* Part(engine::Node* row, const char* name) {
    engine::Node* child = row->FindChild(name);
    T* part = child ? child->GetComponent<T>() : nullptr;
    if (!part) engine::Log::Error(std::string("song row: no part named ") + name);
    return part;
}

void Show(engine::Component* part, bool active) {
    if (part) part->node()->SetActive(active);
}
} // namespace

engine::Label* ButtonCaption(engine::Node* button) {
    if (!button) return nullptr;
    engine::Node* holder = button->GetChild(0);
    engine::Node* label = holder ? holder->GetChild(0) : nullptr;
    return label ? label->GetComponent<engine::Label>() : nullptr;
}

void BindClick(engine::Button* button, std::function<void()> action) {
    if (!button) return;
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener(std::move(action));
}

void MusicListItem::FindParts() {
    engine::Node* row = node();
    if (!row) return;
    _background = row->GetComponent<engine::Image>();
    _button = row->GetComponent<engine::Button>();
    itemImage = Part<engine::Image>(row, "Item Image");
    Lock = Part<engine::Image>(row, "lock");
    title = Part<engine::Label>(row, "Item Title");
    itemPrice = Part<engine::Label>(row, "Item Price");
    itemDesc = Part<engine::Label>(row, "Item desc");
    justTxt = Part<engine::Button>(row, "justTxt");
    diamond = Part<engine::Button>(row, "diamond");
    Coins = Part<engine::Button>(row, "experience");
    video = Part<engine::Button>(row, "video");
    coinsTXT = Coins ? ButtonCaption(Coins->node()) : nullptr;
    diamondTxt = diamond ? ButtonCaption(diamond->node()) : nullptr;
    _justTxtLabel = justTxt ? ButtonCaption(justTxt->node()) : nullptr;
}

void MusicListItem::JustText(Action action, bool isVideo) {
    Show(justTxt, true);
    if (_justTxtLabel) {
        _justTxtLabel->SetText(LocalizationManager::GetLocalizedValue(isVideo ? LocalizationManager::Keys::Free
                                                                              : LocalizationManager::Keys::PLAY));
        LocalizedLabel::UseTextFont(_justTxtLabel);
    }
    BindClick(justTxt, std::move(action));
}

void MusicListItem::CoinsCurrency(int value) {
    Show(Coins, true);
    if (coinsTXT) {
        coinsTXT->SetText("X" + LocalizationManager::GetLocalizedNumber(value));
        // The Persian number font has no Latin letters: the "X" needs the text font, as the gem
        // price has it.
        LocalizedLabel::UseTextFont(coinsTXT);
    }
}

void MusicListItem::DiamondValue(int value) {
    Show(diamond, true);
    if (diamondTxt) {
        diamondTxt->SetText("X" + LocalizationManager::GetLocalizedNumber(value));
        LocalizedLabel::UseTextFont(diamondTxt);
    }
}

void MusicListItem::VideoCurrency() { Show(video, true); }
void MusicListItem::UnLock() { Show(Lock, false); }
void MusicListItem::CoinsCurrencyUnActive() { Show(Coins, false); }
void MusicListItem::DiamondValueUnActive() { Show(diamond, false); }
void MusicListItem::VideoCurrencyUnActive() { Show(video, false); }

void MusicListItem::SetTitle(const std::string& text) {
    if (title) title->SetText(text);
}

void MusicListItem::SetPrice(const std::string& text) {
    if (itemPrice) itemPrice->SetText(text);
}

void MusicListItem::SetBackgroundResources(const engine::Sprite* sprite) {
    if (_background) _background->SetSprite(sprite);
}

void MusicListItem::SetItemImageResources(const engine::Sprite* sprite) {
    if (itemImage) itemImage->SetSprite(sprite);
}

void MusicListItem::SetOnClickListener(Action action) { BindClick(_button, std::move(action)); }
void MusicListItem::SetOnClickListenerJustText(Action action) { BindClick(justTxt, std::move(action)); }
void MusicListItem::SetOnClickListenerCoins(Action action) { BindClick(Coins, std::move(action)); }
void MusicListItem::SetOnClickListenerDiamond(Action action) { BindClick(diamond, std::move(action)); }
void MusicListItem::SetOnClickListenerVideo(Action action) { BindClick(video, std::move(action)); }

void MusicListItem::ResetToTemplate() {
    Show(Lock, true);
    Show(justTxt, false);
    Show(Coins, false);
    Show(diamond, false);
    Show(video, false);
    SetTitle("");
    SetPrice("");
    for (engine::Button* b : {_button, justTxt, Coins, diamond, video})
        if (b) b->onClick.RemoveAllListeners();
}

} // namespace tessaly
