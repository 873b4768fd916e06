#include "game/shell/ShellScenes.h"

#include "engine/audio/AudioSource.h"
#include "game/shell/SoundCues.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/state/Config.h"
#include "game/shell/SharedResources.h"

namespace tessaly {

namespace {
const engine::Color BOARD = engine::Color::Rgb(0xF4F1EA);
const engine::Color INK = engine::Color::Rgb(0x1E2230);

engine::Node* Background(const std::string& name) {
    engine::Node* background = engine::Node::Create(name);
    background->rect.Stretch();
    background->AddComponent<engine::Image>(nullptr, BOARD);
    return background;
}

void Title(engine::Node* parent, const std::string& text, float y) {
    engine::Node* title = engine::Node::Create("Title", parent);
    title->rect.anchorMin = {0, 0.5f};
    title->rect.anchorMax = {1, 0.5f};
    title->rect.sizeDelta = {-120, 160};
    title->rect.anchoredPosition = {0, y};
    title->AddComponent<engine::Label>(text, 96, INK);
}
} // namespace

engine::Node* ShellScenes::BuildShell() {
    engine::Node* shell = engine::Node::Create(SharedResources::NODE_NAME);
    shell->rect.Stretch();
    // The song source has no clip until a song is prepared; the cues are synthesized.
    shell->AddComponent<engine::AudioSource>();
    for (std::string_view name : SoundCues::NAMES) {
        auto* source = shell->AddComponent<engine::AudioSource>();
        source->SetClip(SoundCues::Make(name));
        source->SetLoop(name == "BackgroundMusic" || name == "BackgroundDB");
    }
    auto* resources = shell->AddComponent<SharedResources>();

    engine::Node* canvas = engine::Node::Create("SceneFaderCanvas", shell);
    canvas->rect.Stretch();
    engine::Node* faderNode = engine::Node::Create("SceneFader", canvas);
    faderNode->rect.Stretch();
    resources->sceneFaderCanvas = canvas;
    resources->sceneFader = faderNode->AddComponent<engine::Image>(nullptr, engine::Color::Rgb(0x101218, 0));
    canvas->SetActive(false);
    return shell;
}

void ShellScenes::BuildSplashScreen() {
    BuildShell();
    engine::Node* splash = Background("Splash");
    Title(splash, "Tessaly", 0);
}

void ShellScenes::BuildPlaceholderPage(const std::string& pageName) {
    engine::Node* page = Background(pageName);
    Title(page, pageName, 0);
}

void ShellScenes::RegisterShellScenes() {
    engine::SceneManager::Register(Config::PAGE_SPALSH_SCREEN, BuildSplashScreen);
    for (const std::string& page : {Config::PAGE_WAITING_SCENE})
        if (!engine::SceneManager::IsRegistered(page))
            engine::SceneManager::Register(page, [page] { BuildPlaceholderPage(page); });
}

} // namespace tessaly
