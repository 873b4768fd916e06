/*
 * Fills one reusable row of a store list. FindParts resolves the row's parts and, on its first
 * run, saves the picture and price alignment the row came with. The setters then write through
 * those pointers and skip parts that are null. ResetToTemplate puts the saved look back, so it
 * belongs between one product's fill and the next.
 */
#include "game/menus/StoreListItem.h"

#include "engine/core/Node.h"
#include "engine/platform/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/menus/MusicListItem.h"
#include "game/state/LocalizationManager.h"

namespace tessaly {

void StoreListItem::FindParts() {
    engine::Node* row = node();
    if (!row) return;
    auto part = [row](const char* name) {
        engine::Node* n = row->FindChild(name);
        if (!n) engine::Log::Error(std::string("store row: no part named ") + name);
        return n;
    };
    _background = row->GetComponent<engine::Image>();
    _button = row->GetComponent<engine::Button>();
    engine::Node* image = part("Item Image");
    itemImage = image ? image->GetComponent<engine::Image>() : nullptr;
    // The icon is found by position, not by name, so a "holder" without children gives a null icon
    // and no log line.
    engine::Node* holder = part("holder");
    engine::Node* icon = holder ? holder->GetChild(0) : nullptr;
    iconVideo = icon ? icon->GetComponent<engine::Image>() : nullptr;
    engine::Node* t = part("Item Title");
    title = t ? t->GetComponent<engine::Label>() : nullptr;
    engine::Node* p = part("Item Price");
    itemPrice = p ? p->GetComponent<engine::Label>() : nullptr;
    // The look to go back to is the template's, taken before the first fill.
    if (!_templateSaved) {
        // Saved once: a later FindParts on a filled row would otherwise take that product's
        // picture for the template's.
        _templateImage = itemImage ? itemImage->sprite : nullptr;
        _templateAlignment = itemPrice ? static_cast<int>(itemPrice->alignment) : 0;
        _templateSaved = true;
    }
}

void StoreListItem::SetTitle(const std::string& text) {
    if (title) title->SetText(text);
}

void StoreListItem::SetPrice(const std::string& text) {
    if (itemPrice) itemPrice->SetText(text);
}

// SetPrice changes the text but not the alignment set here, which lasts until ResetToTemplate.
void StoreListItem::ShowIconVideo() {
    if (iconVideo) iconVideo->node()->SetActive(true);
    if (itemPrice) {
        itemPrice->SetText(LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::Free));
        itemPrice->alignment = engine::TextAnchor::MiddleLeft;
    }
}

void StoreListItem::SetBackgroundResources(const engine::Sprite* sprite) {
    if (_background) _background->SetSprite(sprite);
}

void StoreListItem::SetItemImageResources(const engine::Sprite* sprite) {
    if (itemImage) itemImage->SetSprite(sprite);
}

void StoreListItem::SetOnClickListener(std::function<void()> action) { BindClick(_button, std::move(action)); }

void StoreListItem::ResetToTemplate() {
    if (iconVideo) iconVideo->node()->SetActive(false);
    SetTitle("");
    SetPrice("");
    // Before FindParts has run, the saved values are mere defaults, so nothing is restored from
    // them.
    if (_templateSaved) {
        if (itemImage) itemImage->SetSprite(_templateImage);
        if (itemPrice) itemPrice->alignment = static_cast<engine::TextAnchor>(_templateAlignment);
    }
    if (_button) _button->onClick.RemoveAllListeners();
}

} // namespace tessaly
