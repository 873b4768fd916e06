#include "game/menus/MainMenuScene.h"

#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/render/RectMask.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiFactory.h"
#include "game/menus/BottomNavEventManager.h"
#include "game/menus/Main.h"
#include "game/menus/MusicListItem.h"
#include "game/menus/RecyclingList.h"
#include "game/menus/StoreListItem.h"
#include "game/net/JsonHelper.h"
#include "game/net/Product.h"
#include "game/shell/GamePictures.h"
#include "game/shell/Palette.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"
#include "game/state/Config.h"

namespace tessaly {

namespace {
using engine::Color;
using engine::Node;
using engine::Vec2;
namespace ui = engine::ui;

constexpr float ROW_HEIGHT = 170;
constexpr float ROW_GAP = 18;
constexpr float STORE_ROW_HEIGHT = 150;

engine::Image* Picture(const std::string& name, Node* parent, const char* picture, Color color, Vec2 position, Vec2 size,
                       Vec2 anchor = {0.5f, 0.5f}) {
    Node* n = ui::MakeNode(name, parent, position, size, anchor);
    auto* image = ui::AddImage(n, GamePictures::Named(picture), color);
    image->raycastTarget = false;
    return image;
}

engine::Label* Text(const std::string& name, Node* parent, Vec2 position, Vec2 size, float fontSize, Color color,
                    engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter, Vec2 anchor = {0.5f, 0.5f}) {
    Node* n = ui::MakeNode(name, parent, position, size, anchor);
    auto* label = n->AddComponent<engine::RtlLabel>("", fontSize, color);
    label->alignment = alignment;
    label->wrap = false;
    label->raycastTarget = false;
    return label;
}

// A button whose first child holds its caption as that holder's first child (the rows' and the
// dialogs' contract), with an optional icon after the caption.
engine::Button* CaptionButton(const std::string& name, Node* parent, Vec2 position, Vec2 size, Color color,
                              const char* icon, float fontSize, Vec2 anchor = {0.5f, 0.5f}) {
    Node* n = ui::MakeNode(name, parent, position, size, anchor);
    ui::AddImage(n, GamePictures::Named("tile"), color);
    auto* button = n->AddComponent<engine::Button>();
    Node* face = ui::MakeStretched("Face", n);
    float iconSpace = icon ? size.y * 0.8f : 0;
    Node* caption = ui::MakeStretched("Text", face);
    caption->rect.SetOffsetMin({iconSpace, 0});
    auto* label = caption->AddComponent<engine::RtlLabel>("", fontSize, Palette::WHITE);
    label->wrap = false;
    label->raycastTarget = false;
    if (icon) Picture("Icon", face, icon, Palette::WHITE, {size.y * 0.5f, 0}, {size.y * 0.62f, size.y * 0.62f}, {0, 0.5f});
    return button;
}

engine::Button* IconButton(const std::string& name, Node* parent, const char* icon, Vec2 position, Vec2 size,
                           Color color) {
    Node* n = ui::MakeNode(name, parent, position, size);
    ui::AddImage(n, GamePictures::Named(icon), color);
    return n->AddComponent<engine::Button>();
}

// A full-screen dimmed layer that catches every touch, with a card in the middle.
Node* Dialog(const std::string& name, Node* parent, Vec2 cardSize, Node*& card) {
    Node* dialog = ui::MakeStretched(name, parent);
    ui::AddImage(dialog, nullptr, Palette::DIM);
    card = ui::MakeNode("Card", dialog, {0, 0}, cardSize);
    ui::AddImage(card, GamePictures::Named("panel"), Palette::WHITE);
    dialog->SetActive(false);
    return dialog;
}

// A counter: an icon and a number side by side.
engine::Label* Counter(const std::string& name, Node* parent, const char* icon, Vec2 position, float width,
                       float height, Color color) {
    Node* n = ui::MakeNode(name, parent, position, {width, height});
    Picture("Icon", n, icon, Palette::WHITE, {height * 0.5f, 0}, {height * 0.8f, height * 0.8f}, {0, 0.5f});
    return Text(name + " txt", n, {height * 0.5f, 0}, {width - height, height}, height * 0.6f, color,
                engine::TextAnchor::MiddleLeft);
}

// The song row template; MusicListItem finds its parts by these names.
MusicListItem* SongRowTemplate(Node* parent) {
    Node* row = ui::MakeNode("Song Row", parent, {0, 0}, {1000, ROW_HEIGHT});
    ui::AddImage(row, GamePictures::Named("panel"), Palette::WHITE);
    row->AddComponent<engine::Button>();
    Picture("Item Image", row, "circle", Palette::IDLE, {100, 0}, {120, 120}, {0, 0.5f});
    Picture("Note", row->FindChild("Item Image"), "play", Palette::WHITE, {6, 0}, {56, 56});
    Picture("lock", row, "lock", Palette::INK, {140, -36}, {60, 60}, {0, 0.5f});

    // The texts are clipped to the space between the disc and the buttons.
    Node* texts = ui::MakeNode("Texts", row, {-35, 0}, {500, ROW_HEIGHT - 20});
    texts->AddComponent<engine::RectMask>();
    Text("Item Title", texts, {0, 30}, {500, 70}, 50, Palette::INK, engine::TextAnchor::MiddleLeft);
    Text("Item Price", texts, {0, -36}, {500, 56}, 36, Palette::MUTED_SOFT, engine::TextAnchor::MiddleLeft);
    Text("Item desc", texts, {0, -70}, {500, 20}, 20, Palette::MUTED_SOFT)->node()->SetActive(false);

    const Vec2 button{250, 100};
    const Vec2 at{-150, 0};
    const Vec2 right{1, 0.5f};
    CaptionButton("justTxt", row, at, button, Palette::ACCENT, "play", 44, right)->node()->SetActive(false);
    CaptionButton("experience", row, at, button, Palette::GOLD, "coin", 44, right)->node()->SetActive(false);
    CaptionButton("diamond", row, at, button, Palette::VIOLET, "gem", 44, right)->node()->SetActive(false);
    Node* video = ui::MakeNode("video", row, at, button, right);
    ui::AddImage(video, GamePictures::Named("tile"), Palette::BLUE);
    video->AddComponent<engine::Button>();
    Picture("Icon", video, "video_camera", Palette::WHITE, {0, 0}, {96, 72});
    video->SetActive(false);

    row->SetActive(false);
    return row->AddComponent<MusicListItem>();
}

StoreListItem* StoreRowTemplate(Node* parent) {
    Node* row = ui::MakeNode("Store Row", parent, {0, 0}, {820, STORE_ROW_HEIGHT});
    ui::AddImage(row, GamePictures::Named("panel"), Color::Rgb(0xF1EEE6));
    row->AddComponent<engine::Button>();
    Picture("Item Image", row, "gem", Palette::WHITE, {90, 0}, {100, 100}, {0, 0.5f});
    Text("Item Title", row, {-90, 0}, {300, 90}, 56, Palette::INK, engine::TextAnchor::MiddleLeft);
    Node* holder = ui::MakeNode("holder", row, {-160, 0}, {280, 96}, {1, 0.5f});
    ui::AddImage(holder, GamePictures::Named("tile"), Palette::ACCENT)->raycastTarget = false;
    Picture("Video", holder, "video_camera", Palette::WHITE, {52, 0}, {76, 58}, {0, 0.5f})->node()->SetActive(false);
    // The price sits right of the video icon's place, so "Free" aligned left follows the icon.
    Text("Item Price", holder, {45, 0}, {170, 90}, 40, Palette::WHITE, engine::TextAnchor::MiddleRight);
    row->SetActive(false);
    return row->AddComponent<StoreListItem>();
}

// A vertical recycling list in a masked scroll view.
AddComponent::List* ListView(const std::string& name, Node* parent, Vec2 position, Vec2 size, float spacing,
                             Vec2 anchor = {0.5f, 0.5f}) {
    engine::ScrollView* scroll = ui::MakeScrollView(name, parent, position, size, true, {0, 0, 0, 0});
    scroll->node()->rect.anchorMin = scroll->node()->rect.anchorMax = anchor;
    scroll->decelerationRate = 0.2f;
    auto* list = scroll->node()->AddComponent<AddComponent::List>();
    list->_scrollRect = scroll;
    list->_viewport = scroll->viewport;
    list->_content = scroll->content;
    list->_scrollOrientation = AddComponent::List::ScrollOrientation::VERTICAL;
    list->_spacing = spacing;
    return list;
}

void BuildTopBar() {
    Node* root = ui::MakeStretched(BottomNavEventManager::NODE_NAME, nullptr);
    auto* top = root->AddComponent<BottomNavEventManager>();
    TopBarView view;

    Node* bar = ui::MakeNode("Bar", root, {0, -100}, {1080, 200}, {0.5f, 1});
    ui::AddImage(bar, GamePictures::Named("white"), Palette::BAR);
    view.bar = bar;
    view.settingsButton = IconButton("Settings", bar, "gear", {-470, -10}, {104, 104}, Palette::WHITE);
    Node* coins = ui::MakeNode("Coins", bar, {-265, -10}, {290, 104});
    ui::AddImage(coins, GamePictures::Named("tile"), Palette::SLATE);
    coins->AddComponent<engine::Button>()->onClick.AddListener([top] { top->StoreDialog(); });
    Counter("experience", coins, "coin", {0, 0}, 270, 96, Palette::WHITE);
    Node* gems = ui::MakeNode("Gems", bar, {35, -10}, {280, 104});
    ui::AddImage(gems, GamePictures::Named("tile"), Palette::SLATE);
    gems->AddComponent<engine::Button>()->onClick.AddListener([top] { top->StoreDialog(); });
    Counter("diamond", gems, "gem", {0, 0}, 260, 96, Palette::WHITE);

    engine::Button* level = IconButton("Level", bar, "star", {265, -10}, {150, 150}, Palette::STAR);
    level->onClick.AddListener([top] { top->openDialogLevel(); });
    view.lvlTxt = Text("lvl txt", level->node(), {0, -6}, {120, 70}, 50, Palette::BAR);
    view.changeLanguage = IconButton("Language", bar, "toggle_fa", {435, -10}, {150, 75}, Palette::WHITE);
    view.faSprite = GamePictures::Named("toggle_fa");
    view.enSprite = GamePictures::Named("toggle_en");
    view.coinSprite = GamePictures::Named("coin");

    // The level panel.
    Node* card = nullptr;
    view.dialogLevel = Dialog("dialogLevel", root, {900, 1040}, card);
    view.lvlDialogTxt = Text("Caption", card, {0, 420}, {700, 100}, 72, Palette::INK);
    IconButton("Close", card, "close", {370, 440}, {90, 90}, Palette::MUTED_SOFT)->onClick.AddListener([top] {
        top->CloseDialog(top->view().dialogLevel);
    });
    Picture("Ring", card, "ring", Palette::TRACK, {0, 170}, {300, 300});
    view.progress = Picture("Progress", card, "ring", Palette::ACCENT, {0, 170}, {300, 300});
    view.progress->type = engine::Image::Type::Filled;
    view.progress->fillMethod = engine::Image::FillMethod::Radial360;
    Picture("Badge", card, "star", Palette::STAR, {0, 170}, {200, 200});
    view.nowLevelTxt = Text("Now Level", card, {0, 160}, {160, 90}, 64, Palette::INK);
    view.levelDescribtion = Text("Level Description", card, {0, -40}, {700, 70}, 48, Palette::MUTED_SOFT);
    Node* track = ui::MakeNode("Track", card, {0, -140}, {620, 44});
    ui::AddImage(track, GamePictures::Named("tile"), Palette::TRACK)->raycastTarget = false;
    view.progressLevel = Picture("Fill", track, "tile", Palette::ACCENT, {0, 0}, {620, 44});
    view.progressLevel->type = engine::Image::Type::Filled;
    view.progressLevel->fillMethod = engine::Image::FillMethod::Horizontal;
    view.progressLevel->SetFillAmount(0);
    Picture("From", card, "star", Palette::STAR, {-370, -140}, {70, 70});
    view.nextLevelTxt = Text("Next Level", card, {370, -140}, {90, 70}, 48, Palette::INK);
    view.nextLevelXpTxt = Text("Xp", card, {0, -215}, {620, 60}, 42, Palette::MUTED_SOFT);
    view.sumStars = Counter("Stars", card, "star", {-170, -380}, 280, 100, Palette::INK);
    view.sumCrown = Counter("Crowns", card, "crown", {170, -380}, 280, 100, Palette::INK);

    // The store.
    view.storeDialog = Dialog("storeDialog", root, {960, 1340}, card);
    view.storeDialogTxt = Text("Caption", card, {0, 560}, {700, 100}, 72, Palette::INK);
    IconButton("Close", card, "close", {400, 580}, {90, 90}, Palette::MUTED_SOFT)->onClick.AddListener([top] {
        top->CloseDialog(top->view().storeDialog);
    });
    view.storeCoinHolder = Counter("Store Coins", card, "coin", {-190, 430}, 320, 100, Palette::INK);
    view.storeDiamondHolder = Counter("Store Gems", card, "gem", {190, 430}, 320, 100, Palette::INK);
    view.storeList = ListView("Store List", card, {0, -90}, {860, 900}, 20);
    view._listI_tem = StoreRowTemplate(card);
    top->SetView(view);
}
} // namespace

void MainMenuScene::Build() {
    GamePictures::Register();
    Node* root = ui::MakeStretched(Config::PAGE_MAIN_MENU, nullptr);
    ui::AddImage(root, GamePictures::Named("white"), Palette::BOARD)->raycastTarget = false;
    auto* main = root->AddComponent<Main>();
    MainMenuView view;

    view.musicList = ListView("Music List", root, {0, -1065}, {1040, 1690}, ROW_GAP, {0.5f, 1});
    view._listItemMusic = SongRowTemplate(root);

    // The level-up reward.
    Node* card = nullptr;
    view.dialogLevelUp = Dialog("dialogLevelUp", root, {860, 980}, card);
    Picture("Badge", card, "star", Palette::STAR, {0, 180}, {320, 320});
    view.lvlDalogLvlUpTxt = Text("Level", card, {0, 165}, {200, 120}, 96, Palette::INK);
    Picture("Crown", card, "crown", Palette::GOLD, {0, 390}, {150, 110});
    view.txtCoinLevelUp = Counter("Coin Reward", card, "coin", {-170, -90}, 300, 110, Palette::INK);
    view.txtGemLevelUp = Counter("Gem Reward", card, "gem", {170, -90}, 300, 110, Palette::INK);
    view.dialogLevelUpBtn = CaptionButton("Collect", card, {0, -330}, {460, 140}, Palette::ACCENT, nullptr, 60);
    view.txtButtonDialogLevelUp = ButtonCaption(view.dialogLevelUpBtn->node());
    main->SetView(view);

    // The top bar; when one is already kept from an earlier visit, this one removes itself.
    BuildTopBar();
}

void MainMenuScene::BuildPreview(const std::string& view, const std::string& language) {
    ShellScenes::BuildShell();
    SharedData::SetAppData();
    SharedData::UserData::Language = language;
    LocalizationManager::LoadLocalizedText(language);
    // A player some way into the game; nothing of it is stored.
    SharedData::Coins = 1250;
    SharedData::Diamond = 35;
    SharedData::Xp = 45;
    SharedData::SumStars = 27;
    SharedData::SumCrown = 6;
    SharedData::UnlockList["Lumen Drift"] = true;
    if (view == "LevelUp") {
        SharedData::Level = 2;
        SharedData::PrizeCoefficient = 2;
        SharedData::OpenDialogLevelUp = true;
    }
    if (SharedData::Store::Products.empty())
        if (auto products = JsonHelper::GetList<Product>(SharedData::FirstCatalogListStore))
            SharedData::Store::Products = *products;
    engine::StartRoutine([](std::string view) -> engine::Routine {
        co_await engine::NextFrame{};
        SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
        while (!BottomNavEventManager::bottomNavEventManager ||
               engine::SceneManager::ActiveSceneName() != Config::PAGE_MAIN_MENU)
            co_await engine::NextFrame{};
        co_await engine::NextFrame{};
        if (view == "Store") BottomNavEventManager::bottomNavEventManager->StoreDialog();
        if (view == "LevelPanel") BottomNavEventManager::bottomNavEventManager->openDialogLevel();
    }(view));
}

void MainMenuScene::Register() {
    engine::SceneManager::Register(Config::PAGE_MAIN_MENU, [] { Build(); });
    for (const std::string view : {"MainMenu", "Store", "LevelPanel", "LevelUp"})
        for (const std::string language : {"EN", "FA"})
            engine::SceneManager::Register(ShellScenes::PREVIEW_PREFIX + view + ":" + language,
                                           [view, language] { BuildPreview(view, language); });
}

} // namespace tessaly
