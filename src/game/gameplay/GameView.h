#pragma once
#include <array>
#include <memory>

#include "game/gameplay/GameRules.h"

namespace engine {
class AnimationController;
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
};

} // namespace tessaly
