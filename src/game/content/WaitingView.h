#pragma once
#include <array>

namespace engine {
class Button;
class Image;
class Label;
class Node;
}

namespace tessaly {

// The parts of "WaitingScene" as WaitingPage::Build made them. The page holds one and never
// changes it.
struct WaitingView {
    engine::Label* descriptionState = nullptr;   // status line
    engine::Label* percent = nullptr;            // download percentage
    engine::Node* progress = nullptr;            // progress bar
    engine::Image* fillProgress = nullptr;       // its fill
    engine::Label* hintDescription = nullptr;
    engine::Node* contorollerTiles = nullptr;    // the animated tiles shown while waiting
    engine::Button* buttonStart = nullptr;
    engine::Label* buttonStartLabel = nullptr;
    engine::Button* buttonAgainConnect = nullptr;   // retry
    engine::Button* buttonBack = nullptr;
};

} // namespace tessaly
