#include "game/gameplay/GameScene.h"

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/routine/Time.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/render/Sprite.h"
#include "game/shell/GamePictures.h"
#include "engine/ui/UiFactory.h"
#include "game/gameplay/GamePage.h"
#include "game/gameplay/GameRules.h"
#include "game/gameplay/GameSprites.h"
#include "game/gameplay/LaneKeys.h"
#include "game/gameplay/PoolManager.h"
#include "game/shell/Palette.h"
#include "game/state/Config.h"

namespace tessaly {

using engine::Color;
using engine::Image;
using engine::Node;
using engine::Vec2;

namespace {

// A node placed by its lower-left corner in its parent (anchored bottom-left).
Node* Box(const std::string& name, Node* parent, Vec2 lowerLeft, Vec2 size) {
    Node* n = engine::ui::MakeNode(name, parent, lowerLeft, size, {0, 0});
    n->rect.pivot = {0, 0};
    return n;
}

// A node centred at `center` of its parent (anchored bottom-left).
Node* Centered(const std::string& name, Node* parent, Vec2 center, Vec2 size) {
    return engine::ui::MakeNode(name, parent, center, size, {0, 0});
}

Image* AddImage(Node* n, const engine::Sprite* sprite, Color color, bool raycast) {
    Image* image = engine::ui::AddImage(n, sprite, color);
    image->raycastTarget = raycast;
    return image;
}

engine::RtlLabel* AddLabel(Node* n, float size, Color color) {
    auto* label = n->AddComponent<engine::RtlLabel>();
    label->fontSize = size;
    label->color = color;
    label->raycastTarget = false;
    label->alignment = engine::TextAnchor::MiddleCenter;
    return label;
}

// Counts the loss panel's ring down over the wait before the result page.
class LossCountdown : public engine::Cloneable<LossCountdown, engine::Behaviour> {
public:
    Image* ring = nullptr;
    void Update() override {
        if (!ring) return;
        // Update runs only while the panel shows: a gap in frames means it has just come up.
        if (engine::Time::frameCount != _lastFrame + 1) ring->SetFillAmount(1);
        _lastFrame = engine::Time::frameCount;
        ring->SetFillAmount(ring->fillAmount() -
                            engine::Time::deltaTime * 1000.0f / static_cast<float>(GameRules::RESULT_WAIT_MS));
    }
    void OnCloned(const std::unordered_map<const Node*, Node*>&) override { ring = nullptr; }

private:
    long long _lastFrame = -10;
};

// The standard tile: a dark rounded rectangle whose position is its lower edge.
Node* BuildTileTemplate(Node* parent) {
    Node* tile = Node::Create("Tile", parent);
    tile->rect.anchorMin = tile->rect.anchorMax = {0.5f, 0.5f};
    tile->rect.pivot = {0.5f, 0};
    tile->rect.sizeDelta = {GameScene::LANE_WIDTH, GameScene::PlayHeight() * 0.25f};
    AddImage(tile, GameSprites::Tile(), {1, 1, 1, 1}, true);
    tile->AddComponent<engine::Animator>();
    tile->tag = GameRules::TAG_STANDARD;
    // The flash of a hit: a light copy of the tile's shape over it, shown only while it fades.
    Node* flash = engine::ui::MakeStretched(GameRules::TILE_FLASH, tile);
    AddImage(flash, engine::Sprite::Named("tile"), Color::Rgb(0xFFFDF2), false);
    flash->AddComponent<engine::Animator>();
    flash->SetActive(false);
    return tile;
}

// The held tile: a dark body, a round head at its lower end, a guide line, and (child 2) the hold
// progress that fills the body from below while the finger stays on it.
Node* BuildStretchedTemplate(Node* parent) {
    Node* tile = Node::Create("TileStretched", parent);
    tile->rect.anchorMin = tile->rect.anchorMax = {0.5f, 0.5f};
    tile->rect.pivot = {0.5f, 0};
    tile->rect.sizeDelta = {GameScene::LANE_WIDTH, GameScene::PlayHeight() * 0.5f};
    AddImage(tile, GameSprites::HeldTile(), {1, 1, 1, 1}, true);
    tile->tag = GameRules::TAG_STRETCHED;

    Node* head = Node::Create("Head", tile);   // child 0
    head->rect.anchorMin = head->rect.anchorMax = {0.5f, 0};
    head->rect.pivot = {0.5f, 0.5f};
    head->rect.anchoredPosition = {0, 90};
    head->rect.sizeDelta = {96, 96};
    AddImage(head, engine::Sprite::Named("circle"), Color::Rgb(0x6FD3C7), false);

    Node* line = Node::Create("Line", tile);   // child 1
    line->rect.anchorMin = {0.5f, 0};
    line->rect.anchorMax = {0.5f, 1};
    line->rect.pivot = {0.5f, 0};
    line->rect.anchoredPosition = {0, 90};
    line->rect.sizeDelta = {10, -120};
    AddImage(line, engine::Sprite::Named("white"), Color::Rgb(0x6FD3C7, 0.6f), false);

    Node* progress = Node::Create("Progress", tile);   // child 2
    progress->rect.Stretch();
    progress->rect.SetOffsetMin({12, 12});
    progress->rect.SetOffsetMax({-12, -12});
    auto* bar = progress->AddComponent<engine::Scrollbar>();
    Node* handle = Node::Create("Handle", progress);
    AddImage(handle, engine::Sprite::Named("tile"), Color::Rgb(0x1FA99A, 0.8f), false);
    bar->handleRect = handle;
    bar->direction = engine::Scrollbar::Direction::BottomToTop;
    bar->SetValue(0);
    bar->SetSize(0);

    // Child 3: the glow over the whole tile while a finger holds it.
    Node* glow = engine::ui::MakeStretched(GameRules::TILE_GLOW, tile);
    glow->rect.SetOffsetMin({-10, -10});
    glow->rect.SetOffsetMax({10, 10});
    AddImage(glow, engine::Sprite::Named("tile"), Color::Rgb(0x6FD3C7, 0.35f), false);
    glow->SetActive(false);
    return tile;
}

} // namespace

float GameScene::PlayHeight() { return engine::RectTransform::CanvasSize().y; }

GameView GameScene::Build() {
    const Vec2 canvas = engine::RectTransform::CanvasSize();
    Node* root = Node::Create("GameScene");
    root->rect.Stretch();

    // The board and its lanes; the header band at the top is part of the board, under the tiles.
    AddImage(engine::ui::MakeStretched("Board", root), engine::Sprite::Named("white"), Palette::BOARD, false);
    AddImage(Box("HeaderBand", root, {0, canvas.y - HEADER_HEIGHT}, {canvas.x, HEADER_HEIGHT}),
             engine::Sprite::Named("white"), Palette::HEADER_BAND, false);
    AddImage(Box("HeaderEdge", root, {0, canvas.y - HEADER_HEIGHT - 3}, {canvas.x, 3}), engine::Sprite::Named("white"),
             Palette::LINE, false);
    Node* lines = engine::ui::MakeStretched("LaneLines", root);
    for (int i = 1; i < GameRules::LANES; ++i)
        AddImage(Box("LaneLine" + std::to_string(i), lines, {i * LANE_WIDTH - 2, 0}, {4, PlayHeight()}),
                 engine::Sprite::Named("white"), Palette::LINE, false);

    // Under the tiles: the wrong-tap buttons, then the red flashes.
    Node* wrong = engine::ui::MakeStretched("RedButtons", root);
    Node* flashes = engine::ui::MakeStretched("RedImages", root);
    std::array<engine::Button*, GameRules::LANES> redButton{};
    std::array<Node*, GameRules::LANES> redImage{};
    for (int i = 0; i < GameRules::LANES; ++i) {
        Node* b = Box("RedButton" + std::to_string(i), wrong, {i * LANE_WIDTH, 0}, {LANE_WIDTH, PlayHeight()});
        AddImage(b, engine::Sprite::Named("white"), {1, 1, 1, 0}, true);   // invisible, but hit
        redButton[i] = b->AddComponent<engine::Button>();
        Node* f = Box("RedImage" + std::to_string(i), flashes, {i * LANE_WIDTH, 0}, {LANE_WIDTH, PlayHeight()});
        AddImage(f, engine::Sprite::Named("white"), Palette::RED_FLASH, false);
        f->SetActive(false);
        redImage[i] = f;
    }

    // Under the tiles: a lane's light while its key is held.
    Node* keyLights = engine::ui::MakeStretched("KeyLights", root);
    std::array<Node*, GameRules::LANES> lights{};
    for (int i = 0; i < GameRules::LANES; ++i) {
        lights[i] = Box("KeyLight" + std::to_string(i), keyLights, {i * LANE_WIDTH, 0}, {LANE_WIDTH, PlayHeight()});
        AddImage(lights[i], engine::Sprite::Named("white"), Palette::KEY_LIGHT, false);
        lights[i]->SetActive(false);
    }

    // Under the tiles: a lane lit for a moment by a hit in it, over its lower part where fingers
    // play (a software renderer blends every pixel of it).
    Node* hitLightHolder = engine::ui::MakeStretched("HitLights", root);
    std::array<Node*, GameRules::LANES> hitLights{};
    std::array<engine::Animator*, GameRules::LANES> hitLightAnimators{};
    for (int i = 0; i < GameRules::LANES; ++i) {
        hitLights[i] = Box("HitLight" + std::to_string(i), hitLightHolder, {i * LANE_WIDTH, 0},
                           {LANE_WIDTH, PlayHeight() * 0.45f});
        AddImage(hitLights[i], engine::Sprite::Named("white"), Color::Rgb(0x1FA99A, 0.2f), false);
        hitLightAnimators[i] = hitLights[i]->AddComponent<engine::Animator>();
        hitLights[i]->SetActive(false);
    }

    // One lane's rectangle: its width is the lane width, its height the play area's.
    Node* oneRow = Box("oneRow", root, {0, 0}, {LANE_WIDTH, PlayHeight()});

    // The spawn anchors at the top edge of the play area, one per lane; tiles fall under them.
    Node* lanes = engine::ui::MakeStretched("Lanes", root);
    std::array<Node*, GameRules::LANES> anchors{};
    for (int i = 0; i < GameRules::LANES; ++i)
        anchors[i] = Centered("SpawnPoint" + std::to_string(i), lanes, {(i + 0.5f) * LANE_WIDTH, PlayHeight()}, {0, 0});

    Node* poolHolder = engine::ui::MakeStretched("PoolHolder", root);
    Node* templates = engine::ui::MakeStretched("Templates", root);
    templates->SetActive(false);
    Node* tile = BuildTileTemplate(templates);
    Node* stretched = BuildStretchedTemplate(templates);

    // Over the tiles: the bursts of hits, each a ring that swells and fades where a finger touched.
    Node* burstHolder = engine::ui::MakeStretched("Bursts", root);
    std::array<Node*, GameView::BURSTS> bursts{};
    std::array<engine::Animator*, GameView::BURSTS> burstAnimators{};
    std::array<Image*, GameView::BURSTS> burstImages{};
    for (int i = 0; i < GameView::BURSTS; ++i) {
        bursts[i] = Centered("Burst" + std::to_string(i), burstHolder, {0, 0}, {160, 160});
        burstImages[i] = AddImage(bursts[i], engine::Sprite::Named("ring"), Color::Rgb(0x6FD3C7), false);
        burstAnimators[i] = bursts[i]->AddComponent<engine::Animator>();
        bursts[i]->SetActive(false);
    }

    // The top: progress bar with its stars and crowns, and the score under it. They are drawn over
    // the tiles, each readable on its own: the bar on a plate, the score with a light shadow.
    Node* hud = engine::ui::MakeStretched("Hud", root);
    const float barWidth = 900, barY = canvas.y - TOP_SAFE_AREA - 70;
    // Opaque, with a rim: a tile passing under it is hidden there, never tinted.
    AddImage(Centered("BarRim", hud, {canvas.x * 0.5f, barY}, {barWidth + 118, 124}), engine::Sprite::Named("tile"),
             Palette::LINE, false);
    AddImage(Centered("BarPlate", hud, {canvas.x * 0.5f, barY}, {barWidth + 110, 116}), engine::Sprite::Named("tile"),
             Palette::HEADER_BAND, false);
    Node* sliderNode = Centered("ProgressBar", hud, {canvas.x * 0.5f, barY}, {barWidth, 22});
    AddImage(sliderNode, engine::Sprite::Named("tile"), Palette::LINE, false);
    auto* slider = sliderNode->AddComponent<engine::Slider>();
    Node* fill = Node::Create("Fill", sliderNode);
    fill->rect.sizeDelta = {0, 0};   // exactly the share the slider's anchors give it
    AddImage(fill, engine::Sprite::Named("tile"), Palette::ACCENT, false);
    slider->fillRect = fill;
    slider->interactable = false;
    slider->SetValueWithoutNotify(0);
    slider->UpdateVisuals();
    std::array<Image*, 6> stars{};
    for (int i = 0; i < GameRules::MILESTONES; ++i) {
        const bool crown = GameRules::IsCrown(i);
        float x = static_cast<float>(GameRules::MILESTONE_MARKS[i]) * barWidth;
        Node* s = Centered((crown ? "Crown" : "Star") + std::to_string(i), sliderNode, {x, 11}, {84, 84});
        stars[i] = AddImage(s, crown ? GameSprites::CrownDim() : GameSprites::StarDim(), {1, 1, 1, 1}, false);
    }
    const Vec2 scoreAt{canvas.x * 0.5f, barY - 150};
    auto scoreText = [&](const std::string& name, Vec2 at, Color color) {
        auto* label = Centered(name, hud, at, {600, 170})->AddComponent<engine::Label>();
        label->SetText("0");
        label->fontSize = 150;
        label->color = color;
        label->raycastTarget = false;
        label->wrap = false;
        return label;
    };
    // A soft light shadow under the score: its edge reads over a dark tile as over the board.
    // (One copy: every node of the scene is visited by each touch's hit test.)
    auto* scoreShadow = scoreText("ScoreShadow", scoreAt + Vec2{5, -6}, Color::Rgb(0xFFFFFF, 0.9f));
    auto* scoreLabel = scoreText("Score", scoreAt, Palette::RED);

    // The start button: child 0 its face, child 1 its label.
    Node* start = Centered("StartGame", root, {canvas.x * 0.5f, canvas.y * 0.36f}, {460, 170});
    Image* startFace = AddImage(Node::Create("Face", start), engine::Sprite::Named("tile"), Palette::ACCENT, true);
    startFace->node()->rect.Stretch();
    Node* startText = engine::ui::MakeStretched("Label", start);
    auto* txtStart = AddLabel(startText, 76, {1, 1, 1, 1});
    auto* startButton = start->AddComponent<engine::Button>();
    startButton->targetGraphic = startFace;

    // Over the start button before the run: the song's title and artist.
    Node* songCard = Centered("SongCard", root, {canvas.x * 0.5f, canvas.y * 0.36f + 330}, {900, 280});
    AddImage(songCard, engine::Sprite::Named("panel"), {1, 1, 1, 1}, false);
    auto* txtTitle = AddLabel(Centered("Title", songCard, {450, 180}, {820, 110}), 76, Palette::INK);
    auto* txtArtist = AddLabel(Centered("Artist", songCard, {450, 80}, {820, 80}), 52, Palette::MUTED);

    // Shown for a moment when the hard chart starts.
    Node* hardBanner = Centered("HardBanner", root, {canvas.x * 0.5f, canvas.y - HEADER_HEIGHT - 100}, {900, 150});
    AddImage(hardBanner, engine::Sprite::Named("tile"), Color::Rgb(0x23252B, 0.9f), false);
    auto* txtHard = AddLabel(engine::ui::MakeStretched("Label", hardBanner), 64, Color::Rgb(0xFFC83D));
    hardBanner->AddComponent<engine::Animator>();
    hardBanner->SetActive(false);

    // The loss panel: child 1 the ring that counts down to the result page, around the video button.
    Node* pause = engine::ui::MakeStretched("PauseMenu", root);
    AddImage(engine::ui::MakeStretched("Dim", pause), engine::Sprite::Named("white"), Color::Rgb(0x101216, 0.62f), true);   // child 0
    Node* ringNode = Centered("Countdown", pause, {canvas.x * 0.5f, canvas.y * 0.5f + 60}, {330, 330});   // child 1
    Image* ring = AddImage(ringNode, engine::Sprite::Named("ring"), Color::Rgb(0xFFC83D), false);
    ring->type = Image::Type::Filled;
    ring->fillMethod = Image::FillMethod::Radial360;
    Node* video = Centered("VideoButton", pause, {canvas.x * 0.5f, canvas.y * 0.5f + 60}, {240, 240});
    Image* videoFace = AddImage(video, engine::Sprite::Named("circle"), Palette::ACCENT, true);
    AddImage(Centered("Icon", video, {120, 120}, {130, 130}), GamePictures::Named("video_camera"), {1, 1, 1, 1}, false);
    auto* videoButton = video->AddComponent<engine::Button>();
    videoButton->targetGraphic = videoFace;
    Node* videoText = Centered("VideoLabel", pause, {canvas.x * 0.5f, canvas.y * 0.5f - 200}, {800, 110});
    auto* txtVideo = AddLabel(videoText, 68, {1, 1, 1, 1});
    pause->AddComponent<LossCountdown>()->ring = ring;
    pause->SetActive(false);

    // Over the loss panel: what lost the run. A ring where a wrong tap landed; a glow where a
    // missed tile left the board (its lower edge at the mark's position).
    Node* tapMark = Centered("TapMark", root, {0, 0}, {170, 170});
    AddImage(tapMark, engine::Sprite::Named("ring"), Palette::MARK, false);
    AddImage(Centered("Dot", tapMark, {85, 85}, {44, 44}), engine::Sprite::Named("circle"), Palette::MARK, false);
    tapMark->AddComponent<engine::Animator>()->SetController(engine::AnimationController::Pulse(0.6f, 0.18f));
    tapMark->SetActive(false);
    Node* missMark = Node::Create("MissMark", root);
    missMark->rect.anchorMin = missMark->rect.anchorMax = {0, 0};
    missMark->rect.pivot = {0.5f, 0};
    missMark->rect.sizeDelta = {LANE_WIDTH - 16, 150};
    AddImage(missMark, engine::Sprite::Named("tile"), Palette::MARK, false);
    missMark->AddComponent<engine::Animator>()->SetController(engine::AnimationController::Fade(0.6f, 1, 0.7f, true));
    missMark->SetActive(false);

    // The pause button, in the header's right corner beside the score: a round face with two bars.
    Node* pauseNode = Centered("PauseButton", root, {canvas.x - 110, barY - 150}, {140, 140});
    Image* pauseFace = AddImage(pauseNode, engine::Sprite::Named("circle"), Palette::INK, true);
    for (int i = 0; i < 2; ++i)
        AddImage(Centered("Bar" + std::to_string(i), pauseNode, {52.f + 36.f * i, 70}, {18, 62}),
                 engine::Sprite::Named("tile"), Palette::HEADER_BAND, false);
    auto* pauseButton = pauseNode->AddComponent<engine::Button>();
    pauseButton->targetGraphic = pauseFace;
    pauseNode->SetActive(false);

    // The pause panel: a dim over the whole board (it takes every touch), a card with Resume,
    // Restart and Main Menu, and the big count shown instead of the card before the run goes on.
    Node* pausePanel = engine::ui::MakeStretched("PausePanel", root);
    AddImage(engine::ui::MakeStretched("Dim", pausePanel), engine::Sprite::Named("white"), Color::Rgb(0x101216, 0.62f),
             true);
    Node* pauseCard = Centered("Card", pausePanel, {canvas.x * 0.5f, canvas.y * 0.5f}, {820, 860});
    AddImage(pauseCard, engine::Sprite::Named("panel"), {1, 1, 1, 1}, true);
    auto* txtPaused = AddLabel(Centered("Title", pauseCard, {410, 750}, {740, 120}), 80, Palette::INK);
    auto choice = [&](const std::string& name, float y, Color face, Color ink, engine::RtlLabel** text) {
        Node* n = Centered(name, pauseCard, {410, y}, {620, 150});
        Image* img = AddImage(n, engine::Sprite::Named("tile"), face, true);
        auto* button = n->AddComponent<engine::Button>();
        button->targetGraphic = img;
        *text = AddLabel(engine::ui::MakeStretched("Label", n), 62, ink);
        return button;
    };
    engine::RtlLabel *txtResume = nullptr, *txtRestart = nullptr, *txtMenu = nullptr;
    auto* resumeButton = choice("ResumeButton", 540, Palette::ACCENT, {1, 1, 1, 1}, &txtResume);
    auto* restartButton = choice("RestartButton", 350, Palette::TRACK, Palette::INK, &txtRestart);
    auto* menuButton = choice("MenuButton", 160, Palette::TRACK, Palette::INK, &txtMenu);
    auto* resumeCount = Centered("Count", pausePanel, {canvas.x * 0.5f, canvas.y * 0.5f}, {500, 400})
                            ->AddComponent<engine::Label>();
    resumeCount->fontSize = 300;
    resumeCount->color = {1, 1, 1, 1};
    resumeCount->raycastTarget = false;
    resumeCount->wrap = false;
    resumeCount->node()->SetActive(false);
    pausePanel->SetActive(false);

    // The first song's hint, under the start button over the judge area.
    Node* hint = Centered("FirstRunHint", root, {canvas.x * 0.5f, canvas.y * 0.36f - 330}, {940, 330});
    AddImage(hint, engine::Sprite::Named("panel"), Color::Rgb(0x23252B, 0.92f), false);
    auto* txtHint = AddLabel(Centered("Text", hint, {470, 200}, {860, 200}), 54, {1, 1, 1, 1});
    txtHint->wrap = true;
    auto* txtHintKeys = AddLabel(Centered("Keys", hint, {470, 60}, {860, 80}), 46, Color::Rgb(0x6FD3C7));
    hint->SetActive(false);

    // Shown instead of the game when the song cannot be played.
    Node* error = engine::ui::MakeStretched("ErrorPanel", root);
    AddImage(engine::ui::MakeStretched("Dim", error), engine::Sprite::Named("white"), Color::Rgb(0x101216, 0.62f), true);
    Node* card = Centered("Card", error, {canvas.x * 0.5f, canvas.y * 0.5f}, {900, 560});
    AddImage(card, engine::Sprite::Named("panel"), {1, 1, 1, 1}, true);
    auto* txtError = AddLabel(Centered("Message", card, {450, 360}, {800, 260}), 58, Palette::INK);
    Node* ok = Centered("OkButton", card, {450, 120}, {360, 130});
    Image* okFace = AddImage(ok, engine::Sprite::Named("tile"), Palette::ACCENT, true);
    auto* okButton = ok->AddComponent<engine::Button>();
    okButton->targetGraphic = okFace;
    auto* txtOk = AddLabel(engine::ui::MakeStretched("Label", ok), 60, {1, 1, 1, 1});
    error->SetActive(false);

    // The controllers: the pool first, so its tiles exist before the page starts.
    auto* pool = root->AddComponent<PoolManager>();
    pool->tile = tile;
    pool->poolHolder = poolHolder;
    GameView view;
    view.startPositionCreateButton = anchors;
    view.oneRow = oneRow;
    view.videoButton = videoButton;
    view.score = scoreLabel;
    view.scoreShadow = scoreShadow;
    view.pauseMenu = pause;
    view.TileStretched = stretched;
    view.Tile = tile;
    view._slider = slider;
    view.stars = stars;
    view.starFill = GameSprites::Star();
    view.crownFill = GameSprites::Crown();
    view.buttonCorrect = GameSprites::Tile();
    view.txtButtonStart = txtStart;
    view.txtContinueWithAd = txtVideo;
    view.redButton = redButton;
    view.redImage = redImage;
    // A hit: the tile swells a little and settles at the tapped grey, under a short bright flash.
    view._clip = engine::AnimationController::Pop(0.22f, 0.06f, 1.0f, 0.28f);
    view._flash = engine::AnimationController::Fade(0.16f, 1.0f, 0, false);
    view.tapMark = tapMark;
    view.songCard = songCard;
    view.txtSongTitle = txtTitle;
    view.txtSongArtist = txtArtist;
    view.hardBanner = hardBanner;
    view.txtHardBanner = txtHard;
    view.missMark = missMark;
    view.startGame = startButton;
    view.errorPanel = error;
    view.txtError = txtError;
    view.errorButton = okButton;
    view.txtErrorButton = txtOk;
    view.pauseButton = pauseButton;
    view.pausePanel = pausePanel;
    view.pauseCard = pauseCard;
    view.txtPaused = txtPaused;
    view.resumeButton = resumeButton;
    view.restartButton = restartButton;
    view.menuButton = menuButton;
    view.txtResume = txtResume;
    view.txtRestart = txtRestart;
    view.txtMenu = txtMenu;
    view.resumeCount = resumeCount;
    view.firstRunHint = hint;
    view.txtHint = txtHint;
    view.txtHintKeys = txtHintKeys;
    view.bursts = bursts;
    view.burstAnimators = burstAnimators;
    view.burstImages = burstImages;
    view.hitLights = hitLights;
    view.hitLightAnimators = hitLightAnimators;
    view.scoreAnimators = {scoreLabel->node()->AddComponent<engine::Animator>(),
                           scoreShadow->node()->AddComponent<engine::Animator>()};
    view._burst = engine::AnimationController::Pop(0.3f, 0.8f, 0.95f, 0);
    view._laneLight = engine::AnimationController::Fade(0.3f, 1, 0, false);
    view._scorePop = engine::AnimationController::Pop(0.16f, 0.14f);
    view._milestonePop = engine::AnimationController::Pop(0.6f, 0.7f);
    root->AddComponent<GamePage>()->SetView(view);
    root->AddComponent<LaneKeys>()->lights = lights;
    return view;
}

void GameScene::Register() {
    engine::SceneManager::Register(Config::PAGE_PLAYGROUND_GAME, [] { Build(); });
}

} // namespace tessaly
