#pragma once
#include <array>

namespace engine {
class Button;
class Label;
class Node;
class Slider;
}

namespace tessaly {

class KeyBindingPanel;

// The parts of "SettingsPage" as SettingsScene::Build made them, one group per card of the page.
// The page holds one and never changes it.
struct SettingsView {
    engine::Button* backButton = nullptr;
    engine::Label* txtTitle = nullptr;
    engine::Label* txtNotice = nullptr;

    // The audio/visual offset: its value, slider, step buttons and the preview lane.
    struct OffsetCard {
        engine::Label* txtOffsetTitle = nullptr;
        engine::Label* txtOffsetValue = nullptr;
        engine::Label* txtOffsetHint = nullptr;
        engine::Slider* offsetSlider = nullptr;
        std::array<engine::Button*, 4> stepButtons{};   // -10, -1, +1, +10 ms
        engine::Button* previewButton = nullptr;
        engine::Label* txtPreviewButton = nullptr;
        engine::Node* previewLane = nullptr;     // the tile falls inside it
        engine::Node* previewTile = nullptr;
        engine::Node* previewLine = nullptr;     // where the tile lands on the click
    } offset;

    // The two tap tests and their proposal.
    struct CalibrationCard {
        engine::Label* txtCalibrationTitle = nullptr;
        engine::Button* listenButton = nullptr;
        engine::Button* watchButton = nullptr;
        engine::Label* txtListenButton = nullptr;
        engine::Label* txtWatchButton = nullptr;
        engine::Label* txtListenResult = nullptr;
        engine::Label* txtWatchResult = nullptr;
        engine::Label* txtProposal = nullptr;
        engine::Button* saveButton = nullptr;
        engine::Label* txtSaveButton = nullptr;
        engine::Node* testPanel = nullptr;       // covers the page while a test runs
        engine::Label* txtTestHow = nullptr;
        engine::Node* flashMarker = nullptr;     // flashes on the beat in the watching test
        engine::Node* flashBase = nullptr;       // where it flashes (the watching test only)
    } calibration;

    // The sound and music switches and the output block.
    struct SoundCard {
        engine::Label* txtSoundTitle = nullptr;
        engine::Label* txtMusicTitle = nullptr;
        engine::Button* soundButton = nullptr;
        engine::Button* musicButton = nullptr;
        engine::Label* txtSoundState = nullptr;
        engine::Label* txtMusicState = nullptr;
        engine::Label* txtBlockTitle = nullptr;
        std::array<engine::Button*, 4> blockButtons{};   // engine::AudioDevice::BLOCK_CHOICES
        engine::Label* txtBlockInfo = nullptr;
    } sound;

    // The key bindings: the lanes' keys on the page, the panel that rebinds them over it.
    struct KeysCard {
        engine::Node* keysSection = nullptr;
        engine::Label* txtKeysTitle = nullptr;
        engine::Label* txtKeysCurrent = nullptr;   // "D F J K"
        engine::Button* keysButton = nullptr;
        engine::Label* txtKeysButton = nullptr;
        engine::Node* keysOverlay = nullptr;       // covers the page while the panel shows
        KeyBindingPanel* keysPanel = nullptr;
        engine::Button* keysDoneButton = nullptr;
        engine::Label* txtKeysDone = nullptr;
    } keys;
};

} // namespace tessaly
