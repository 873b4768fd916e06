// The song preparation screen, built in code: the falling tiles, the status line, the percentage
// and its bar, the hint, the start and retry buttons and the back control.
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/render/RectMask.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiFactory.h"
#include "game/content/FallingTiles.h"
#include "game/content/WaitingPage.h"
#include "game/shell/GamePictures.h"
#include "game/shell/Palette.h"
#include "game/state/Config.h"

namespace tessaly {

namespace {

using engine::Color;
using engine::Node;
using engine::Vec2;

constexpr float LANE_WIDTH = 170;
constexpr float LANES_HEIGHT = 820;
constexpr float TILE_HEIGHT = 250;

// Four lanes with two tiles each, staggered so that a tile is always on its way down.
Node* BuildTiles(Node* root) {
    Node* window = engine::ui::MakeNode("contorollerTiles", root, {0, 360}, {LANE_WIDTH * 4, LANES_HEIGHT});
    window->AddComponent<engine::Image>(engine::Sprite::Named("white"), Palette::LANE_LIGHT);
    window->AddComponent<engine::RectMask>();
    for (int lane = 1; lane < 4; ++lane)
        engine::ui::MakeImage("Divider", window, "white", Color::Rgb(0xD2CCBF),
                              {-LANE_WIDTH * 2 + LANE_WIDTH * lane, 0}, {3, LANES_HEIGHT});
    Node* tiles = engine::ui::MakeNode("Tiles", window, {0, 0}, {LANE_WIDTH * 4, LANES_HEIGHT});
    auto* fall = tiles->AddComponent<FallingTiles>();
    fall->height = LANES_HEIGHT;
    const float cycle = LANES_HEIGHT + TILE_HEIGHT;
    // Lane order of the tiles' start heights: a short melody falling down the lanes.
    const int order[4] = {0, 2, 1, 3};
    for (int lane = 0; lane < 4; ++lane) {
        for (int k = 0; k < 2; ++k) {
            float y = LANES_HEIGHT / 2 - cycle * (order[lane] / 8.0f + k / 2.0f) + TILE_HEIGHT / 2;
            if (y < -cycle / 2) y += cycle;
            const bool accent = (lane + k) % 3 == 0;
            engine::ui::MakeImage("Tile", tiles, "tile", accent ? Palette::ACCENT : Palette::BAR,
                                  {-LANE_WIDTH * 1.5f + LANE_WIDTH * lane, y}, {LANE_WIDTH - 14, TILE_HEIGHT});
        }
    }
    return window;
}

engine::Label* TextLine(const char* name, Node* root, Vec2 position, Vec2 size, float fontSize, Color color) {
    Node* n = engine::ui::MakeNode(name, root, position, size);
    engine::Label* label = engine::ui::AddLabel(n, "", fontSize, color, nullptr, true);
    label->raycastTarget = false;
    return label;
}

} // namespace

WaitingPage* WaitingPage::Build() {
    GamePictures::Register();
    Node* root = Node::Create(Config::PAGE_WAITING_SCENE);
    root->rect.Stretch();
    root->AddComponent<engine::Image>(engine::Sprite::Named("white"), Palette::BOARD);
    auto* page = root->AddComponent<WaitingPage>();
    WaitingView view;

    view.contorollerTiles = BuildTiles(root);
    view.descriptionState = TextLine("descriptionState", root, {0, -150}, {980, 130}, 56, Palette::INK);
    view.percent = TextLine("percent", root, {0, -285}, {500, 120}, 84, Palette::ACCENT);
    view.percent->wrap = false;

    view.progress = engine::ui::MakeNode("progress", root, {0, -390}, {780, 40});
    view.progress->AddComponent<engine::Image>(engine::Sprite::Named("tile"), Palette::TRACK_DARK);
    Node* fill = engine::ui::MakeNode("fillProgress", view.progress, {0, 0}, {772, 32});
    view.fillProgress = engine::ui::AddImage(fill, engine::Sprite::Named("white"), Palette::ACCENT);
    view.fillProgress->type = engine::Image::Type::Filled;
    view.fillProgress->fillMethod = engine::Image::FillMethod::Horizontal;
    view.fillProgress->SetFillAmount(0);

    view.hintDescription = TextLine("hintDescription", root, {0, -510}, {980, 110}, 46, Palette::MUTED);
    // The status and hint texts of both languages are written for a right-to-left paragraph: the
    // English "... Downloading Music" reads "Downloading Music ..." in one.
    for (engine::Label* label : {view.descriptionState, view.hintDescription})
        label->paragraphDirection = engine::ParagraphDirection::RightToLeft;

    view.buttonStart = engine::ui::MakeButton("buttonStart", root, {0, -720}, {560, 170}, "tile", Palette::ACCENT, "", 68,
                                               nullptr, true);
    view.buttonStartLabel = view.buttonStart->node()->FindChild("Text")->GetComponent<engine::Label>();
    view.buttonStart->node()->SetActive(false);

    view.buttonAgainConnect =
        engine::ui::MakeButton("buttonAgainConnect", root, {0, -720}, {180, 180}, "circle", Palette::RETRY, "", 40);
    engine::ui::AddImage(engine::ui::MakeNode("Icon", view.buttonAgainConnect->node(), {8, 0}, {90, 90}),
                         GamePictures::Named("play"), Color{1, 1, 1, 1})->raycastTarget = false;
    view.buttonAgainConnect->node()->SetActive(false);

    view.buttonBack =
        engine::ui::MakeButton("buttonBack", root, {100, -100}, {120, 120}, "close", Color{1, 1, 1, 1}, "", 40);
    Node* back = view.buttonBack->node();
    back->rect.anchorMin = back->rect.anchorMax = {0, 1};
    page->SetView(view);
    return page;
}

void WaitingPage::Register() {
    engine::SceneManager::Register(Config::PAGE_WAITING_SCENE, [] { Build(); });
}

} // namespace tessaly
