#include "game/progression/ResultPage.h"

#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RtlLabel.h"
#include "engine/render/Sprite.h"
#include "game/state/SharedData.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/shell/SharedResources.h"

namespace tessaly {

using engine::Color;
using engine::Node;

namespace {
Node* At(const char* name, Node* parent, engine::Vec2 center, engine::Vec2 size) {
    Node* n = Node::Create(name, parent);
    n->rect.anchorMin = n->rect.anchorMax = {0.5f, 0.5f};
    n->rect.anchoredPosition = center;
    n->rect.sizeDelta = size;
    return n;
}

void UseFont(engine::Label* label, const std::string& path) {
    if (!path.empty()) label->SetFont(path);
}
} // namespace

void ResultPage::Start() {
    UseFont(title, LocalizationManager::GetLocalizedFont());
    title->SetText(LocalizationManager::GetLocalizedValue("Score"));
    UseFont(scoreLabel, LocalizationManager::GetLocalizedFontNumber());
    scoreLabel->SetText(LocalizationManager::GetLocalizedNumber(SharedData::LastCount));
    UseFont(menuLabel, LocalizationManager::GetLocalizedFont());
    menuLabel->SetText(LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::Ok));
    menuButton->onClick.AddListener([] {
        SharedResources::Audio::PlayTabButtonSound();
        SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
    });
}

ResultPage* ResultPage::Build() {
    Node* root = Node::Create(Config::PAGE_RESULT_PAGE);
    root->rect.Stretch();
    root->AddComponent<engine::Image>(engine::Sprite::Named("white"), Color::Rgb(0xF4F1EA));
    Node* card = At("Card", root, {0, 80}, {860, 900});
    card->AddComponent<engine::Image>(engine::Sprite::Named("panel"), Color{1, 1, 1, 1});

    auto* page = root->AddComponent<ResultPage>();
    page->title = At("Title", card, {0, 290}, {760, 140})->AddComponent<engine::RtlLabel>("", 80, Color::Rgb(0x23252B));
    page->scoreLabel = At("LastCount", card, {0, 20}, {760, 300})->AddComponent<engine::Label>("0", 230, Color::Rgb(0xD63B3F));
    page->scoreLabel->wrap = false;
    Node* button = At("MenuButton", card, {0, -300}, {420, 150});
    auto* face = button->AddComponent<engine::Image>(engine::Sprite::Named("tile"), Color::Rgb(0x1FA99A));
    page->menuButton = button->AddComponent<engine::Button>();
    page->menuButton->targetGraphic = face;
    Node* label = Node::Create("Label", button);
    label->rect.Stretch();
    page->menuLabel = label->AddComponent<engine::RtlLabel>("", 64, Color{1, 1, 1, 1});
    page->menuLabel->raycastTarget = false;
    page->title->raycastTarget = false;
    page->scoreLabel->raycastTarget = false;
    return page;
}

void ResultPage::Register() {
    engine::SceneManager::Register(Config::PAGE_RESULT_PAGE, [] { Build(); });
}

} // namespace tessaly
