#pragma once
#include <array>
#include <memory>

#include "game/gameplay/GameRules.h"

namespace engine {
class AnimationController;
class Animator;
class Button;
class Image;
class Label;
class Node;
class RtlLabel;
class Slider;
class Sprite;
}

namespace tessaly {

// The parts of "GameScene" that GamePage works with, as GameScene::Build made them. The page
// holds one and never changes it; tests read it to find what the player sees.
struct GameView {
    std::array<engine::Node*, GameRules::LANES> startPositionCreateButton{};
    engine::Node* oneRow = nullptr;
    engine::Button* videoButton = nullptr;
    engine::Label* score = nullptr;
    // A light copy of the score drawn under it, a little offset: its shadow over dark tiles.
    engine::Label* scoreShadow = nullptr;
    engine::Node* pauseMenu = nullptr;
    engine::Node* TileStretched = nullptr;
    engine::Node* Tile = nullptr;
    engine::Slider* _slider = nullptr;
    std::array<engine::Image*, 6> stars{};
    const engine::Sprite* starFill = nullptr;
    const engine::Sprite* crownFill = nullptr;
    const engine::Sprite* buttonCorrect = nullptr;
    engine::RtlLabel* txtButtonStart = nullptr;
    engine::RtlLabel* txtContinueWithAd = nullptr;
    std::array<engine::Button*, GameRules::LANES> redButton{};
    std::array<engine::Node*, GameRules::LANES> redImage{};
    std::shared_ptr<engine::AnimationController> _clip;
    // Played on a hit tile's flash child (GameRules::TILE_FLASH).
    std::shared_ptr<engine::AnimationController> _flash;
    // Shown over the loss panel: where the wrong tap landed, where the missed tile left the board.
    engine::Node* tapMark = nullptr;
    engine::Node* missMark = nullptr;
    // Before the run: the song's title and artist (SharedData::SongTitle, SongArtist).
    engine::Node* songCard = nullptr;
    engine::RtlLabel* txtSongTitle = nullptr;
    engine::RtlLabel* txtSongArtist = nullptr;
    // Shown for GamePage::HARD_BANNER_MS when the hard chart starts.
    engine::Node* hardBanner = nullptr;
    engine::RtlLabel* txtHardBanner = nullptr;
    engine::Button* startGame = nullptr;
    // Shown instead of the game when the song cannot be played (no chart, no audio).
    engine::Node* errorPanel = nullptr;
    engine::RtlLabel* txtError = nullptr;
    engine::Button* errorButton = nullptr;
    engine::RtlLabel* txtErrorButton = nullptr;
    // The header's pause button (shown while the run plays) and the pause panel over the board:
    // its card with the three choices, and the 3-2-1 count that leads back into the run.
    engine::Button* pauseButton = nullptr;
    engine::Node* pausePanel = nullptr;
    engine::Node* pauseCard = nullptr;
    engine::RtlLabel* txtPaused = nullptr;
    engine::Button* resumeButton = nullptr;
    engine::Button* restartButton = nullptr;
    engine::Button* menuButton = nullptr;
    engine::RtlLabel* txtResume = nullptr;
    engine::RtlLabel* txtRestart = nullptr;
    engine::RtlLabel* txtMenu = nullptr;
    engine::Label* resumeCount = nullptr;
    // On a player's first song: what to do, and on a keyboard the lanes' keys. It takes no touch
    // itself: the first tap (or key) goes where it lands and puts the hint away for good.
    engine::Node* firstRunHint = nullptr;
    engine::RtlLabel* txtHint = nullptr;
    engine::RtlLabel* txtHintKeys = nullptr;
    // A hit's answer: a burst where the finger touched (used in turn), the lane lit for a
    // moment, the score popping; a milestone pops its star or crown with a burst of its own; a
    // held tile glows (its child GameRules::TILE_GLOW) while the finger stays on it.
    static constexpr int BURSTS = 6;
    std::array<engine::Node*, BURSTS> bursts{};
    std::array<engine::Animator*, BURSTS> burstAnimators{};
    std::array<engine::Image*, BURSTS> burstImages{};
    std::array<engine::Node*, GameRules::LANES> hitLights{};
    std::array<engine::Animator*, GameRules::LANES> hitLightAnimators{};
    std::array<engine::Animator*, 2> scoreAnimators{};   // the score's and its shadow's
    std::shared_ptr<engine::AnimationController> _burst;
    std::shared_ptr<engine::AnimationController> _laneLight;
    std::shared_ptr<engine::AnimationController> _scorePop;
    std::shared_ptr<engine::AnimationController> _milestonePop;
};

} // namespace tessaly
