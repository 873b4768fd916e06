#include "game/shell/ShellScenes.h"

#include "engine/audio/AudioSource.h"
#include "game/shell/DialogViews.h"
#include "game/shell/SoundCues.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/UiFactory.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/PageBackKeys.h"
#include "game/shell/Palette.h"
#include "game/shell/SetName.h"
#include "game/shell/Toast.h"
#include "game/shell/WaitingDialog.h"
#include "game/shell/YesOrNoDialog.h"
#include "game/state/LocalizationManager.h"
#include "game/state/Config.h"
#include "game/shell/SharedResources.h"

namespace tessaly {

namespace {

engine::Node* Background(const std::string& name) {
    engine::Node* background = engine::Node::Create(name);
    background->rect.Stretch();
    background->AddComponent<engine::Image>(nullptr, Palette::BOARD);
    return background;
}

void Title(engine::Node* parent, const std::string& text, float y) {
    engine::Node* title = engine::Node::Create("Title", parent);
    title->rect.anchorMin = {0, 0.5f};
    title->rect.anchorMax = {1, 0.5f};
    title->rect.sizeDelta = {-120, 160};
    title->rect.anchoredPosition = {0, y};
    title->AddComponent<engine::Label>(text, 96, Palette::INK);
}
} // namespace

engine::Node* ShellScenes::BuildShell() {
    engine::Node* shell = engine::Node::Create(SharedResources::NODE_NAME);
    shell->rect.Stretch();
    // The song source has no clip until a song is prepared; the cues are synthesized on a worker
    // once per process (the splash draws its first frame without waiting for the long loops).
    shell->AddComponent<engine::AudioSource>();
    for (std::string_view name : SoundCues::NAMES) {
        auto* source = shell->AddComponent<engine::AudioSource>();
        source->SetClip(SoundCues::Shared(name));
        source->SetLoop(name == "BackgroundMusic" || name == "BackgroundDB");
    }
    auto* resources = shell->AddComponent<SharedResources>();
    DialogViews::Build(shell);

    engine::Node* canvas = engine::Node::Create("SceneFaderCanvas", shell);
    canvas->rect.Stretch();
    engine::Node* faderNode = engine::Node::Create("SceneFader", canvas);
    faderNode->rect.Stretch();
    resources->sceneFaderCanvas = canvas;
    resources->sceneFader = faderNode->AddComponent<engine::Image>(nullptr, engine::Color::Rgb(0x101218, 0));
    canvas->SetActive(false);
    return shell;
}

void ShellScenes::BuildSplashView() {
    namespace ui = engine::ui;
    engine::Node* splash = ui::MakeStretched("Splash", nullptr);
    splash->AddComponent<engine::Image>(nullptr, Palette::NIGHT);
    // Four lanes with a few falling tiles: the game's own picture.
    for (int lane = 0; lane < 4; ++lane) {
        float x = -405 + lane * 270.f;
        ui::MakeImage("Lane", splash, nullptr, engine::Color::Rgb(0xFFFFFF, 0.04f), {x, 0},
                      {262, engine::RectTransform::CanvasSize().y});
        const float ys[4] = {-100, 780, -780, 620};
        auto* tile = ui::MakeImage("Tile", splash, "tile", engine::Color::Rgb(0x3A7BD5, 0.22f + 0.06f * lane),
                                   {x, ys[lane]}, {230, 360});
        tile->type = engine::Image::Type::Sliced;
    }
    ui::MakeImage("Logo", splash, "logo", Palette::WHITE, {0, 560}, {380, 380});
    engine::Node* title = ui::MakeNode("Title", splash, {0, 260}, {960, 240});
    ui::AddLabel(title, "Tessaly", 170, Palette::WHITE);
    DialogViews::MakeSpinner(splash, 130, -420);
    engine::Node* busy = ui::MakeNode("Busy", splash, {0, -560}, {900, 90});
    auto* setName = busy->AddComponent<SetName>();
    setName->go = busy->AddComponent<engine::RtlLabel>("", 50, engine::Color::Rgb(0xD8DEEA));
    // Shown when the guest registration was refused: tries it again.
    auto* retry = ui::MakeButton(RETRY_BUTTON, splash, {0, -720}, {420, 130}, "tile", Palette::BUTTON_BLUE, "",
                                 50, nullptr, true);
    retry->node()->GetComponent<engine::Image>()->type = engine::Image::Type::Sliced;
    retry->node()->SetActive(false);
}

void ShellScenes::BuildSplashScreen() {
    engine::Node* shell = BuildShell();
    shell->GetComponent<SharedResources>()->runsStartUp = true;
    BuildSplashView();
}

void ShellScenes::BuildDialogPreview(const std::string& dialog) {
    BuildShell();
    BuildSplashView();
    // The dialogs are bound in the shell's first frame; open the one asked for after it.
    engine::StartRoutine([](std::string dialog) -> engine::Routine {
        co_await engine::NextFrame{};
        using Keys = LocalizationManager::Keys;
        auto text = [](const std::string& key) { return LocalizationManager::GetLocalizedValue(key); };
        if (dialog == "MessageDialog") {
            SharedResources::messageDialog->SetChangeLog(text(Keys::MakeSureConnection));
            SharedResources::messageDialog->CloseButton();
            SharedResources::messageDialog->SetOnClickListener(nullptr, text(Keys::Update));
            SharedResources::messageDialog->Show();
        } else if (dialog == "YesOrNoDialog") {
            SharedResources::yesOrNoDialog->Show(nullptr, nullptr, text(Keys::Quit));
        } else if (dialog == "WaitingDialog") {
            SharedResources::waitingDialog->Show(nullptr, true);
        } else {
            engine::StartRoutine(Toast::Show(text(Keys::NoConnectionPleaseTryAgain), 4));
        }
    }(dialog));
}

void ShellScenes::BuildPlaceholderPage(const std::string& pageName) {
    engine::Node* page = Background(pageName);
    Title(page, pageName, 0);
}

void ShellScenes::RegisterShellScenes() {
    engine::SceneManager::Register(Config::PAGE_SPALSH_SCREEN, BuildSplashScreen);
    // The back key on the splash screen quits.
    PageBackKeys::Register(Config::PAGE_SPALSH_SCREEN, [] {
        SharedResources::QuitApplication();
        return false;
    });
    for (const std::string dialog : {"MessageDialog", "YesOrNoDialog", "WaitingDialog", "Toast"})
        engine::SceneManager::Register(PREVIEW_PREFIX + dialog, [dialog] { BuildDialogPreview(dialog); });
    for (const std::string& page : {Config::PAGE_MAIN_MENU, Config::PAGE_WAITING_SCENE})
        if (!engine::SceneManager::IsRegistered(page))
            engine::SceneManager::Register(page, [page] { BuildPlaceholderPage(page); });
    // A program without the game's pages still answers the back key there as the game does: the
    // main menu asks whether to quit, the preparation screen goes back to it.
    if (!PageBackKeys::Has(Config::PAGE_MAIN_MENU))
        PageBackKeys::Register(Config::PAGE_MAIN_MENU, [] {
            SharedResources::AskToQuit();
            return false;
        });
    if (!PageBackKeys::Has(Config::PAGE_WAITING_SCENE))
        PageBackKeys::Register(Config::PAGE_WAITING_SCENE, [] {
            SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
            return true;
        });
}

} // namespace tessaly
