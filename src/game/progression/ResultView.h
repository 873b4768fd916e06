#pragma once
#include <array>

namespace engine {
class Animator;
class Button;
class Image;
class Label;
class Node;
class RtlLabel;
class Sprite;
}

namespace tessaly {

// The parts of "ResultPage" as ResultPage::Build made them. The page holds one and never
// changes it.
struct ResultView {
    engine::Label* scoreText = nullptr;
    engine::Label* bestScore = nullptr;
    std::array<engine::Image*, 3> star{};
    std::array<engine::Animator*, 3> animation{};
    engine::Button* againPlay = nullptr;
    engine::Button* goToMain = nullptr;
    engine::Button* doubleCoin = nullptr;
    const engine::Sprite* fillStar = nullptr;
    engine::RtlLabel* txtBestScore = nullptr;
    engine::RtlLabel* txtDoubleCoin = nullptr;
    engine::RtlLabel* txtDoubleXp = nullptr;
    engine::Label* coinsGets = nullptr;
    // The page's own balance strip, used when no top bar lends its labels.
    engine::Node* balanceStrip = nullptr;
    engine::Label* stripCoins = nullptr;
    engine::Label* stripDiamonds = nullptr;
    engine::RtlLabel* txtAgainPlay = nullptr;
    engine::RtlLabel* txtGoToMain = nullptr;
};

} // namespace tessaly
