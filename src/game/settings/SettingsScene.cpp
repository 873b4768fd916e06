#include "game/settings/SettingsScene.h"

#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiFactory.h"
#include "game/gameplay/KeyBindingPanel.h"
#include "game/settings/SettingsPage.h"
#include "game/shell/GamePictures.h"
#include "game/shell/Palette.h"
#include "game/state/Config.h"

namespace tessaly {

namespace {
using engine::Color;
using engine::Node;
using engine::Vec2;
namespace ui = engine::ui;

engine::Label* Text(const std::string& name, Node* parent, Vec2 position, Vec2 size, float fontSize, Color color) {
    Node* n = ui::MakeNode(name, parent, position, size);
    auto* label = n->AddComponent<engine::RtlLabel>("", fontSize, color);
    label->wrap = true;
    label->raycastTarget = false;
    return label;
}

Node* Card(const std::string& name, Node* parent, float y, float height) {
    Node* card = ui::MakeNode(name, parent, {0, y}, {1000, height});
    ui::AddImage(card, GamePictures::Named("panel"), Palette::WHITE)->raycastTarget = false;
    return card;
}

// A button with its caption Label as child 0.
engine::Button* Button(const std::string& name, Node* parent, Vec2 position, Vec2 size, Color color, float fontSize,
                       engine::Label** caption = nullptr) {
    Node* n = ui::MakeNode(name, parent, position, size);
    auto* image = ui::AddImage(n, GamePictures::Named("tile"), color);
    image->type = engine::Image::Type::Sliced;
    auto* button = n->AddComponent<engine::Button>();
    engine::Label* label = Text("Text", n, {0, 0}, size, fontSize, Palette::WHITE);
    label->wrap = false;
    if (caption) *caption = label;
    return button;
}

} // namespace

SettingsView SettingsScene::Build() {
    GamePictures::Register();
    Node* root = ui::MakeStretched(Config::PAGE_SETTINGS, nullptr);
    ui::AddImage(root, GamePictures::Named("white"), Palette::BOARD)->raycastTarget = false;
    auto* page = root->AddComponent<SettingsPage>();
    SettingsView view;

    // Header.
    Node* header = ui::MakeNode("Header", root, {0, -90}, {1080, 180}, {0.5f, 1});
    ui::AddImage(header, GamePictures::Named("white"), Palette::BAR)->raycastTarget = false;
    Node* back = ui::MakeNode("Back", header, {-450, -10}, {120, 120});
    ui::AddImage(back, GamePictures::Named("back"), Palette::WHITE);
    view.backButton = back->AddComponent<engine::Button>();
    view.txtTitle = Text("Title", header, {0, -10}, {700, 110}, 72, Palette::WHITE);
    view.txtNotice = Text("Notice", root, {0, 770}, {1000, 90}, 38, Palette::AMBER);

    // Offset.
    Node* offset = Card("Offset", root, 440, 580);
    view.offset.txtOffsetTitle = Text("Offset Title", offset, {-170, 240}, {600, 80}, 52, Palette::INK);
    view.offset.txtOffsetValue = Text("Offset Value", offset, {330, 240}, {300, 80}, 52, Palette::BLUE);
    view.offset.offsetSlider = ui::MakeSlider("Offset Slider", offset, {0, 150}, {860, 36}, Palette::TRACK, Palette::BLUE);
    for (size_t i = 0; i < view.offset.stepButtons.size(); ++i)
        view.offset.stepButtons[i] = Button("Step " + std::to_string(i), offset, {-330.0f + 220.0f * static_cast<float>(i), 50},
                                      {190, 100}, Palette::BLUE, 48);
    view.offset.txtOffsetHint = Text("Offset Hint", offset, {0, -25}, {920, 70}, 34, Palette::MUTED);
    view.offset.previewButton = Button("Preview", offset, {-230, -180}, {380, 120}, Palette::ACCENT, 50, &view.offset.txtPreviewButton);
    Node* lane = ui::MakeNode("Preview Lane", offset, {250, -180}, {180, 190});
    ui::AddImage(lane, GamePictures::Named("white"), Palette::SLATE)->raycastTarget = false;
    view.offset.previewLane = lane;
    Node* line = ui::MakeNode("Preview Line", lane, {0, 30}, {180, 8}, {0.5f, 0});
    ui::AddImage(line, GamePictures::Named("white"), Palette::STAR)->raycastTarget = false;
    view.offset.previewLine = line;
    // The tile's position is its lower edge, as on the board.
    Node* tile = ui::MakeNode("Preview Tile", lane, {0, 30}, {150, 50}, {0.5f, 0});
    tile->rect.pivot = {0.5f, 0};
    auto* tileImage = ui::AddImage(tile, GamePictures::Named("tile"), Palette::BUTTON_BLUE);
    tileImage->type = engine::Image::Type::Sliced;
    tileImage->raycastTarget = false;
    tile->SetActive(false);
    view.offset.previewTile = tile;

    // Calibration.
    Node* calibration = Card("Calibration", root, -140, 520);
    view.calibration.txtCalibrationTitle = Text("Calibration Title", calibration, {0, 210}, {900, 80}, 52, Palette::INK);
    view.calibration.listenButton = Button("Listen", calibration, {-235, 115}, {430, 110}, Palette::BLUE, 46, &view.calibration.txtListenButton);
    view.calibration.watchButton = Button("Watch", calibration, {235, 115}, {430, 110}, Palette::BLUE, 46, &view.calibration.txtWatchButton);
    view.calibration.txtListenResult = Text("Listen Result", calibration, {0, 20}, {940, 60}, 38, Palette::INK);
    view.calibration.txtWatchResult = Text("Watch Result", calibration, {0, -45}, {940, 60}, 38, Palette::INK);
    view.calibration.txtProposal = Text("Proposal", calibration, {0, -115}, {940, 70}, 40, Palette::BLUE);
    view.calibration.saveButton = Button("Save", calibration, {0, -200}, {300, 90}, Palette::ACCENT, 46, &view.calibration.txtSaveButton);

    // Sound.
    Node* sound = Card("Sound", root, -580, 320);
    view.sound.txtSoundTitle = Text("Sound Title", sound, {-370, 100}, {220, 70}, 44, Palette::INK);
    view.sound.soundButton = Button("Sound Switch", sound, {-150, 100}, {200, 84}, Palette::ACCENT, 42, &view.sound.txtSoundState);
    view.sound.txtMusicTitle = Text("Music Title", sound, {130, 100}, {220, 70}, 44, Palette::INK);
    view.sound.musicButton = Button("Music Switch", sound, {350, 100}, {200, 84}, Palette::ACCENT, 42, &view.sound.txtMusicState);
    view.sound.txtBlockTitle = Text("Block Title", sound, {0, 20}, {900, 60}, 40, Palette::INK);
    for (size_t i = 0; i < view.sound.blockButtons.size(); ++i)
        view.sound.blockButtons[i] = Button("Block " + std::to_string(i), sound, {-330.0f + 220.0f * static_cast<float>(i), -55},
                                       {190, 80}, Palette::BLUE, 40);
    view.sound.txtBlockInfo = Text("Block Info", sound, {0, -125}, {940, 50}, 32, Palette::MUTED);

    // The lanes' keys, and the panel that rebinds them over the page.
    Node* keys = Card("Keys", root, -840, 170);
    view.keys.txtKeysTitle = Text("Keys Title", keys, {-330, 0}, {280, 70}, 44, Palette::INK);
    view.keys.txtKeysCurrent = Text("Keys Current", keys, {20, 0}, {400, 80}, 52, Palette::BLUE);
    view.keys.keysButton = Button("Keys Change", keys, {345, 0}, {250, 100}, Palette::BLUE, 44, &view.keys.txtKeysButton);
    view.keys.keysSection = keys;
    Node* overlay = ui::MakeStretched("Keys Overlay", root);
    ui::AddImage(overlay, GamePictures::Named("white"), Color{Palette::NIGHT.r, Palette::NIGHT.g, Palette::NIGHT.b, 0.93f});
    overlay->AddComponent<engine::Button>();   // holds every touch above the page
    view.keys.keysPanel = KeyBindingPanel::Create(overlay);
    view.keys.keysPanel->node()->rect.anchoredPosition = {0, 90};
    view.keys.keysDoneButton = Button("Keys Done", overlay, {0, -480}, {400, 110}, Palette::ACCENT, 48, &view.keys.txtKeysDone);
    view.keys.keysOverlay = overlay;

    // The tap tests cover the page; any touch on them is a tap.
    Node* panel = ui::MakeStretched("Test Panel", root);
    ui::AddImage(panel, GamePictures::Named("white"), Palette::NIGHT);
    panel->AddComponent<engine::Button>();   // holds every touch above the page
    view.calibration.txtTestHow = Text("How", panel, {0, 420}, {960, 200}, 60, Palette::WHITE);
    // Where the flash comes: a dim disc, lit on every beat.
    Node* base = ui::MakeNode("Flash Base", panel, {0, -60}, {320, 320});
    ui::AddImage(base, GamePictures::Named("circle"), Palette::SLATE)->raycastTarget = false;
    view.calibration.flashBase = base;
    Node* marker = ui::MakeNode("Flash", panel, {0, -60}, {320, 320});
    ui::AddImage(marker, GamePictures::Named("circle"), Palette::STAR)->raycastTarget = false;
    view.calibration.flashMarker = marker;
    view.calibration.testPanel = panel;
    page->SetView(view);
    return view;
}

void SettingsScene::Register() {
    engine::SceneManager::Register(Config::PAGE_SETTINGS, [] { Build(); });
}

} // namespace tessaly
