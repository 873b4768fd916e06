#include "game/progression/ResultPage.h"

#include <string>

#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/platform/Log.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/UiFactory.h"
#include "game/ads/ADs.h"
#include "game/ads/AdsNotices.h"
#include "game/progression/Level.h"
#include "game/shell/GamePictures.h"
#include "game/shell/LocalizedLabel.h"
#include "game/shell/Palette.h"
#include "game/shell/SharedResources.h"
#include "game/shell/UtilitiesLerp.h"
#include "game/state/AccountManager.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

namespace tessaly {

using engine::Color;
using engine::Node;
using engine::Vec2;
using Keys = LocalizationManager::Keys;

namespace {

// Stars and crowns added to the totals for n lit milestones.
struct Totals {
    int stars, crowns;
};
Totals TotalsFor(int lit) { return {lit < 3 ? lit : 3, lit > 3 ? lit - 3 : 0}; }

engine::Label* Text(Node* parent, const char* name, Vec2 at, Vec2 size, float fontSize, Color color, bool rtl) {
    Node* node = engine::ui::MakeNode(name, parent, at, size);
    engine::Label* label = engine::ui::AddLabel(node, "", fontSize, color, nullptr, rtl);
    label->raycastTarget = false;
    label->wrap = false;
    return label;
}

engine::Image* Icon(Node* parent, const char* name, const char* picture, Vec2 at, float size, Color color = {1, 1, 1, 1}) {
    Node* node = engine::ui::MakeNode(name, parent, at, {size, size});
    engine::Image* image = engine::ui::AddImage(node, GamePictures::Named(picture), color);
    image->raycastTarget = false;
    return image;
}

engine::Button* FaceButton(Node* parent, const char* name, Vec2 at, Vec2 size, Color color) {
    Node* node = engine::ui::MakeNode(name, parent, at, size);
    engine::Image* face = engine::ui::AddImage(node, engine::Sprite::Named("tile"), color);
    auto* button = node->AddComponent<engine::Button>();
    button->targetGraphic = face;
    return button;
}
} // namespace

// ---- Scene start -------------------------------------------------------------------------------

void ResultPage::Start() {
    const std::string& font = LocalizationManager::GetLocalizedFont();
    const std::string& numberFont = LocalizationManager::GetLocalizedFontNumber();
    // 1. Fonts and captions.
    LocalizedLabel::UseFont(_view.txtDoubleXp, numberFont);
    LocalizedLabel::UseFont(_view.scoreText, numberFont);
    LocalizedLabel::UseFont(_view.bestScore, numberFont);
    LocalizedLabel::UseFont(_view.txtBestScore, font);
    LocalizedLabel::UseFont(_view.txtDoubleCoin, font);
    if (_view.txtBestScore) _view.txtBestScore->SetText(LocalizationManager::GetLocalizedValue(Keys::BestScore));
    if (_view.txtDoubleCoin) _view.txtDoubleCoin->SetText(LocalizationManager::GetLocalizedValue(Keys::DoubleCoin));
    for (engine::RtlLabel* caption : {_view.txtAgainPlay, _view.txtGoToMain}) LocalizedLabel::UseFont(caption, font);
    if (_view.txtAgainPlay) _view.txtAgainPlay->SetText(LocalizationManager::GetLocalizedValue("PlayAgain"));
    if (_view.txtGoToMain) _view.txtGoToMain->SetText(LocalizationManager::GetLocalizedValue("MainMenu"));

    // 2. The song's best score so far.
    SharedData::BestScore = AccountManager::GetBestScore(SharedData::NumberIndex);

    // 3. The stars the run earned (the crowns are not shown here).
    const std::vector<int>& milestones = SharedData::ListCrownStars;
    for (int i = 0; i < 3; ++i) {
        const bool lit = static_cast<int>(milestones.size()) > i && milestones[i] != 0;
        if (!lit) continue;
        if (_view.star[i]) {
            _view.star[i]->SetSprite(_view.fillStar);
            _view.star[i]->color = Color{1, 1, 1, 1};
        }
        if (_view.animation[i]) _view.animation[i]->enabled = true;
    }

    // 4.-5. The milestones' worth and the totals, each changed total stored at once.
    int sum = 0, lit = 0;
    for (int value : milestones) {
        sum += value;
        if (value != 0) ++lit;
    }
    _sum = sum;
    const Totals add = TotalsFor(lit);
    if (add.stars) {
        SharedData::SumStars += add.stars;
        AccountManager::SetSumStars(SharedData::SumStars);
    }
    if (add.crowns) {
        SharedData::SumCrown += add.crowns;
        AccountManager::SetSumCrowns(SharedData::SumCrown);
    }

    // 6.-7. Coins: paid and stored before anything counts up.
    _earned = sum + SharedData::LastCount / 10;
    const int oldCoins = SharedData::Coins;
    SharedData::Coins += _earned;
    AccountManager::SetCoins(SharedData::Coins);
    if (_view.coinsGets) {
        LocalizedLabel::UseFont(_view.coinsGets, font);
        _view.coinsGets->SetText(LocalizationManager::GetLocalizedNumber(_earned));
    }

    // 8.-9. The score counts up; a better score becomes the song's best.
    if (_view.scoreText) StartRoutine(Utilities::Lerp::LerpTextValue(_view.scoreText, 0, SharedData::LastCount, false));
    if (SharedData::LastCount > SharedData::BestScore) {
        AccountManager::SetBestScore(SharedData::LastCount, SharedData::NumberIndex);
        SharedData::BestScore = SharedData::LastCount;
    }
    if (_view.bestScore) _view.bestScore->SetText(std::to_string(SharedData::BestScore));

    // 10.-11. Experience is the same number as the coins; then the level-up check.
    SharedData::Xp += _earned;
    AccountManager::SetXp(SharedData::Xp);
    Level::CheckLevelUp();
    engine::Log::Info("Result: score " + std::to_string(SharedData::LastCount) + ", " + std::to_string(_earned) +
                      " coins and experience, " + std::to_string(add.stars) + " stars, " +
                      std::to_string(add.crowns) + " crowns");

    // 12. The balances: coins count up from the old balance, diamonds as they are.
    TopBarLabels bar = topBarLabels ? topBarLabels() : TopBarLabels{};
    if (_view.balanceStrip) _view.balanceStrip->SetActive(!bar.coinsTxt);
    CountCoins(oldCoins, SharedData::Coins);
    if (engine::Label* diamonds = bar.diamondTxt ? bar.diamondTxt : _view.stripDiamonds)
        diamonds->SetText(std::to_string(SharedData::Diamond));

    // 13. The buttons.
    if (_view.againPlay) _view.againPlay->onClick.AddListener([this] { PlayAgain(); });
    if (_view.goToMain) _view.goToMain->onClick.AddListener([this] { GoToMain(); });
    if (_view.doubleCoin) _view.doubleCoin->onClick.AddListener([this] { DoubleCoin(); });
}

void ResultPage::OnDestroy() {
    // A count-up of the top bar ends with this page: the bar shows the balance it was counting to.
    TopBarLabels bar = topBarLabels ? topBarLabels() : TopBarLabels{};
    if (bar.coinsTxt) bar.coinsTxt->SetText(LocalizationManager::GetLocalizedNumber(SharedData::Coins));
}

engine::Label* ResultPage::CoinLabel() const {
    TopBarLabels bar = topBarLabels ? topBarLabels() : TopBarLabels{};
    return bar.coinsTxt ? bar.coinsTxt : _view.stripCoins;
}

void ResultPage::CountCoins(int from, int to) {
    if (engine::Label* coins = CoinLabel()) StartRoutine(Utilities::Lerp::LerpTextValue(coins, from, to, false));
}

// ---- Buttons -----------------------------------------------------------------------------------

void ResultPage::PlayAgain() {
    SharedResources::Audio::PlayTabButtonSound();
    SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
}

void ResultPage::GoToMain() {
    SharedResources::Audio::PlayTabButtonSound();
    SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
}

void ResultPage::DoubleCoin() {
    SharedResources::Audio::PlayTabButtonSound();
    std::weak_ptr<int> alive = _alive;
    ADs::PrepareVideoAd(
        [alive, this] {
            AdsNotices::DismissBusyIfShowing();
            if (alive.expired()) {
                engine::Log::Warning("A double-coin reward came after the result page was left: dropped");
                return;
            }
            // Two requests started before the first reward came pay once.
            if (_doubled) {
                engine::Log::Warning("A second double-coin reward on the same result page: not paid");
                return;
            }
            _doubled = true;
            const int oldCoins = SharedData::Coins;
            SharedData::Coins = oldCoins + SharedData::LastCount / 10 + _sum;
            AccountManager::SetCoins(SharedData::Coins);
            CountCoins(oldCoins, SharedData::Coins);
            if (_view.doubleCoin) _view.doubleCoin->node()->SetActive(false);
        },
        [] { AdsNotices::DismissBusyIfShowing(); }, [] { AdsNotices::DismissBusyIfShowing(); });
}

// ---- The scene ---------------------------------------------------------------------------------

ResultPage* ResultPage::Build() {
    GamePictures::Register();
    Node* root = Node::Create(Config::PAGE_RESULT_PAGE);
    root->rect.Stretch();
    root->AddComponent<engine::Image>(engine::Sprite::Named("white"), Palette::BOARD);
    auto* page = root->AddComponent<ResultPage>();
    ResultView view;

    // The balance strip along the top edge.
    Node* strip = engine::ui::MakeNode("BalanceStrip", root, {0, -70}, {1080, 140}, {0.5f, 1});
    engine::ui::AddImage(strip, engine::Sprite::Named("white"), Palette::BAR)->raycastTarget = false;
    Icon(strip, "CoinIcon", "coin", {-440, 0}, 84);
    view.stripCoins = Text(strip, "Coins", {-250, 0}, {260, 100}, 64, {1, 1, 1, 1}, false);
    Icon(strip, "GemIcon", "gem", {180, 0}, 84);
    view.stripDiamonds = Text(strip, "Diamonds", {360, 0}, {260, 100}, 64, {1, 1, 1, 1}, false);
    view.balanceStrip = strip;

    // The card with the stars, the score and the best score.
    Node* card = engine::ui::MakeNode("Card", root, {0, 250}, {920, 1080});
    engine::ui::AddImage(card, engine::Sprite::Named("panel"), {1, 1, 1, 1})->raycastTarget = false;
    auto pulse = engine::AnimationController::Pulse(0.9f, 0.08f);
    const Vec2 starAt[3] = {{-270, 360}, {0, 400}, {270, 360}};
    const float starSize[3] = {210, 250, 210};
    for (int i = 0; i < 3; ++i) {
        engine::Image* image = Icon(card, ("Star" + std::to_string(i)).c_str(), "star", starAt[i], starSize[i], Palette::UNLIT);
        view.star[i] = image;
        auto* animator = image->node()->AddComponent<engine::Animator>();
        animator->SetController(pulse);
        animator->enabled = false;
        view.animation[i] = animator;
    }
    view.fillStar = GamePictures::Named("star");
    view.scoreText = Text(card, "ScoreText", {0, 80}, {860, 300}, 260, Palette::INK, false);
    view.scoreText->SetText("0");
    view.txtBestScore = static_cast<engine::RtlLabel*>(Text(card, "TxtBestScore", {0, -150}, {760, 80}, 56, Palette::MUTED, true));
    view.bestScore = Text(card, "BestScore", {0, -240}, {760, 100}, 84, Palette::INK, false);
    // What the run paid.
    Icon(card, "CoinsIcon", "coin", {-90, -400}, 90);
    view.coinsGets = Text(card, "CoinsGets", {60, -400}, {260, 110}, 84, Color::Rgb(0xC98A0B), false);

    // Double coin, then play again and main menu.
    engine::Button* twice = FaceButton(root, "DoubleCoin", {0, -500}, {760, 170}, Palette::ORANGE);
    view.doubleCoin = twice;
    Icon(twice->node(), "VideoIcon", "video_camera", {-280, 0}, 100);
    view.txtDoubleCoin = static_cast<engine::RtlLabel*>(Text(twice->node(), "TxtDoubleCoin", {20, 0}, {420, 110}, 64, {1, 1, 1, 1}, true));
    view.txtDoubleXp = static_cast<engine::RtlLabel*>(Text(twice->node(), "TxtDoubleXp", {290, 0}, {140, 110}, 70, {1, 1, 1, 1}, true));
    view.txtDoubleXp->SetText("\xC3\x97" "2");
    engine::Button* again = FaceButton(root, "AgainPlay", {-200, -720}, {380, 160}, Palette::ACCENT);
    view.againPlay = again;
    view.txtAgainPlay = static_cast<engine::RtlLabel*>(Text(again->node(), "Label", {0, 0}, {360, 120}, 60, {1, 1, 1, 1}, true));
    engine::Button* menu = FaceButton(root, "GoToMain", {200, -720}, {380, 160}, Palette::BAR);
    view.goToMain = menu;
    view.txtGoToMain = static_cast<engine::RtlLabel*>(Text(menu->node(), "Label", {0, 0}, {360, 120}, 60, {1, 1, 1, 1}, true));
    page->SetView(view);
    return page;
}

bool ResultPage::TakeBack() {
    SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
    return true;
}

void ResultPage::Register() {
    engine::SceneManager::Register(Config::PAGE_RESULT_PAGE, [] { Build(); });
}

} // namespace tessaly
