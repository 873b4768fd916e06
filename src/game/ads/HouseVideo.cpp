#include "game/ads/HouseVideo.h"

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/FrameHooks.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Node.h"
#include "engine/platform/Log.h"
#include "engine/render/RectMask.h"
#include "engine/render/Sprite.h"
#include "engine/routine/Routine.h"
#include "engine/routine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/UiFactory.h"
#include "game/shell/GamePictures.h"
#include "game/shell/LocalizedLabel.h"
#include "game/shell/Palette.h"
#include "game/shell/ShellScenes.h"
#include "game/shell/Utilities.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

namespace tessaly {

using engine::Color;
using engine::Node;

namespace {

struct Song {
    std::string artist, title;
};

// The demo songs of the built-in catalog, in catalog order.
const std::vector<Song>& DemoSongs() {
    static const std::vector<Song> songs = [] {
        std::vector<Song> out;
        nlohmann::json catalog = nlohmann::json::parse(SharedData::FirstCatalogListMusic, nullptr, false);
        if (catalog.is_array())
            for (const auto& asset : catalog) {
                const auto& meta = asset.value("metaData", nlohmann::json::object());
                if (!meta.is_object()) continue;
                out.push_back({meta.value("name", ""), meta.value("title", "")});
            }
        if (out.empty()) out.push_back({"Tessaly", ""});
        return out;
    }();
    return songs;
}

struct Playing {
    Node* root = nullptr;
    Node* close = nullptr;
    bool completed = false;
    int drawLastHook = 0;
    std::function<void(bool)> onClosed;
};
Playing* gPlaying = nullptr;
int gVideosShown = 0;

const Color ACCENTS[] = {Color::Rgb(0xE4574B), Palette::ACCENT, Color::Rgb(0x5B6CF0), Palette::ORANGE};

struct VideoParts {
    std::vector<Node*> tiles;
    Node* lanes = nullptr;
    engine::Image* card = nullptr;
    engine::Label* countdown = nullptr;
    engine::Image* done = nullptr;   // shown in the countdown's ring once the reward is earned
    engine::RtlLabel* caption = nullptr;
    engine::Image* progress = nullptr;
    Color accent;
};

void Icon(Node* parent, const char* picture, engine::Vec2 at, float size) {
    Node* node = engine::ui::MakeNode("Icon", parent, at, {size, size});
    engine::ui::AddImage(node, GamePictures::Named(picture), Color{1, 1, 1, 1})->raycastTarget = false;
}

std::string RewardLine(int secondsLeft) {
    return Utilities::Fulfill(LocalizationManager::GetLocalizedValue("HouseAdRewardIn"),
                              LocalizationManager::GetLocalizedNumber(secondsLeft));
}

engine::Routine RunVideo(VideoParts parts, std::function<void()> onComplete) {
    double elapsed = 0;
    int shown = -1;
    for (;;) {
        // Tiles fall down the card's four lanes; the card breathes with the beat.
        const float laneHeight = parts.lanes->rect.sizeDelta.y;
        for (std::size_t i = 0; i < parts.tiles.size(); ++i) {
            const double phase = std::fmod(elapsed * 0.8 + static_cast<double>(i) * 0.37, 1.0);
            Node* tile = parts.tiles[i];
            tile->rect.anchoredPosition.y = static_cast<float>(laneHeight * (0.5 - phase * 1.3) + laneHeight * 0.15);
        }
        const float beat = 0.5f + 0.5f * static_cast<float>(std::sin(elapsed * 6.283 * 1.5));
        parts.card->color = Color{parts.accent.r * (0.85f + 0.15f * beat), parts.accent.g * (0.85f + 0.15f * beat),
                                  parts.accent.b * (0.85f + 0.15f * beat), 1};
        const double left = HouseVideo::VIDEO_SECONDS - elapsed;
        parts.progress->SetFillAmount(static_cast<float>(elapsed / HouseVideo::VIDEO_SECONDS));
        if (gPlaying && !gPlaying->completed && left <= 0) {
            gPlaying->completed = true;
            parts.countdown->SetText("");
            parts.done->node()->SetActive(true);
            parts.caption->SetText(LocalizationManager::GetLocalizedValue("HouseAdRewarded"));
            if (onComplete) onComplete();
        } else if (left > 0) {
            const int seconds = static_cast<int>(std::ceil(left));
            if (seconds != shown) {
                shown = seconds;
                parts.countdown->SetText(LocalizationManager::GetLocalizedNumber(seconds));
                parts.caption->SetText(RewardLine(seconds));
            }
        }
        co_await engine::NextFrame{};
        elapsed += engine::Time::unscaledDeltaTime;
    }
}

void CloseVideo() {
    if (!gPlaying) return;
    Playing* playing = gPlaying;
    gPlaying = nullptr;
    engine::FrameHooks::Remove(playing->drawLastHook);
    Node::Destroy(playing->root);
    const bool completed = playing->completed;
    auto onClosed = std::move(playing->onClosed);
    delete playing;
    engine::Log::Info(std::string("House ads: the video was closed ") + (completed ? "after its end" : "early"));
    if (onClosed) onClosed(completed);
}

} // namespace

void HouseVideo::Forget() {
    if (!gPlaying) return;
    engine::FrameHooks::Remove(gPlaying->drawLastHook);
    delete gPlaying;
    gPlaying = nullptr;
}

Node* HouseVideo::VideoShowing() { return gPlaying ? gPlaying->root : nullptr; }
Node* HouseVideo::CloseButton() { return gPlaying ? gPlaying->close : nullptr; }

void HouseVideo::PlayVideo(std::function<void()> onComplete, std::function<void(bool completed)> onClosed) {
    if (gPlaying) {
        engine::Log::Warning("House ads: a video is already playing; the new one is closed unplayed");
        if (onClosed) onClosed(false);
        return;
    }
    GamePictures::Register();
    const Song& song = DemoSongs()[static_cast<std::size_t>(gVideosShown) % DemoSongs().size()];
    const Color accent = ACCENTS[gVideosShown % 4];
    ++gVideosShown;
    const std::string font = LocalizationManager::GetLocalizedFont();
    const std::string numberFont = LocalizationManager::GetLocalizedFontNumber();

    Node* root = Node::Create("HouseVideo");
    root->rect.Stretch();
    engine::ui::AddImage(root, engine::Sprite::Named("white"), Palette::NIGHT_DEEP);
    Node::DontDestroyOnLoad(root);

    VideoParts parts;
    parts.accent = accent;
    Node* cardNode = engine::ui::MakeNode("Card", root, {0, 40}, {900, 1300});
    parts.card = engine::ui::AddImage(cardNode, engine::Sprite::Named("panel"), accent);
    // Four lanes with falling tiles: the game in a nutshell.
    parts.lanes = engine::ui::MakeNode("Lanes", cardNode, {0, 230}, {720, 640});
    engine::ui::AddImage(parts.lanes, engine::Sprite::Named("panel"), Color::Rgb(0x1B1E29));
    parts.lanes->AddComponent<engine::RectMask>();
    for (int lane = 0; lane < 4; ++lane) {
        Node* tile = engine::ui::MakeNode("Tile" + std::to_string(lane), parts.lanes,
                                          {-270 + lane * 180.0f, 0}, {150, 210});
        engine::ui::AddImage(tile, engine::Sprite::Named("tile"), lane % 2 ? Palette::BOARD : accent);
        parts.tiles.push_back(tile);
    }
    auto* artist = engine::ui::AddLabel(engine::ui::MakeNode("Artist", cardNode, {0, -190}, {820, 130}), song.artist,
                                        92, Color{1, 1, 1, 1});
    artist->wrap = false;
    auto* title = engine::ui::AddLabel(engine::ui::MakeNode("Title", cardNode, {0, -300}, {820, 90}), song.title, 60,
                                       Palette::BOARD);
    title->wrap = false;
    Node* captionNode = engine::ui::MakeNode("Caption", cardNode, {0, -420}, {820, 90});
    auto* tagline = static_cast<engine::RtlLabel*>(engine::ui::AddLabel(
        captionNode, LocalizationManager::GetLocalizedValue("HouseAdCaption"), 54, Color{1, 1, 1, 1}, nullptr, true));
    LocalizedLabel::UseFont(tagline, font);
    Icon(cardNode, "play", {0, -540}, 130);
    Node* rewardNode = engine::ui::MakeNode("RewardLine", root, {0, -760}, {1040, 90});
    parts.caption = static_cast<engine::RtlLabel*>(
        engine::ui::AddLabel(rewardNode, RewardLine(VIDEO_SECONDS), 50, Palette::BOARD, nullptr, true));
    parts.caption->wrap = false;
    LocalizedLabel::UseFont(parts.caption, font);
    // The bar under the card fills as the video plays.
    Node* bar = engine::ui::MakeNode("Progress", root, {0, -660}, {900, 24});
    engine::ui::AddImage(bar, engine::Sprite::Named("white"), Color::Rgb(0x2C3040));
    Node* fill = engine::ui::MakeStretched("Fill", bar);
    parts.progress = engine::ui::AddImage(fill, engine::Sprite::Named("white"), accent);
    parts.progress->type = engine::Image::Type::Filled;
    parts.progress->fillMethod = engine::Image::FillMethod::Horizontal;
    parts.progress->SetFillAmount(0);
    // Countdown in the top right corner, the close button in the top left.
    Node* countdown = engine::ui::MakeNode("Countdown", root, {-120, -130}, {150, 150}, {1, 1});
    engine::ui::AddImage(countdown, engine::Sprite::Named("ring"), Color{1, 1, 1, 1});
    parts.countdown = engine::ui::AddLabel(engine::ui::MakeStretched("Seconds", countdown),
                                           LocalizationManager::GetLocalizedNumber(VIDEO_SECONDS), 70,
                                           Color{1, 1, 1, 1});
    LocalizedLabel::UseFont(parts.countdown, numberFont);
    Node* doneNode = engine::ui::MakeNode("Done", countdown, {0, 0}, {90, 90});
    parts.done = engine::ui::AddImage(doneNode, GamePictures::Named("star"), Color{1, 1, 1, 1});
    parts.done->raycastTarget = false;
    doneNode->SetActive(false);
    Node* close = engine::ui::MakeNode("Close", root, {120, -130}, {130, 130}, {0, 1});
    auto* closeFace = engine::ui::AddImage(close, engine::Sprite::Named("circle"), Color::Rgb(0x2C3040));
    auto* closeButton = close->AddComponent<engine::Button>();
    closeButton->targetGraphic = closeFace;
    Node* cross = engine::ui::MakeNode("Cross", close, {0, 0}, {70, 70});
    auto* crossImage = engine::ui::AddImage(cross, GamePictures::Named("close"), Color{1, 1, 1, 1});
    crossImage->raycastTarget = false;
    closeButton->onClick.AddListener([] { CloseVideo(); });
    for (auto* label : {static_cast<engine::Label*>(artist), static_cast<engine::Label*>(title),
                        static_cast<engine::Label*>(tagline), static_cast<engine::Label*>(parts.caption),
                        parts.countdown})
        label->raycastTarget = false;

    gPlaying = new Playing{root, close, false, 0, std::move(onClosed)};
    // The video covers everything, the shell's dialogs too, until it is closed.
    gPlaying->drawLastHook = engine::FrameHooks::Add(engine::FrameHooks::Hook::Layout, [root] {
        if (!root->isDestroyed()) root->SetAsLastSibling();
    });
    engine::Log::Info("House ads: playing the video of " + song.artist);
    engine::StartRoutine(RunVideo(std::move(parts), std::move(onComplete)), root);
}

void HouseVideo::RegisterPreview() {
    engine::SceneManager::Register(ShellScenes::PREVIEW_PREFIX + "HouseVideo", [] {
        ShellScenes::BuildShell();
        engine::StartRoutine([]() -> engine::Routine {
            co_await engine::NextFrame{};
            PlayVideo({}, {});
        }());
    });
}

} // namespace tessaly
