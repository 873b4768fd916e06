#pragma once
#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "game/shell/SoundCues.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "game/state/Config.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/state/TempProfile.h"

namespace tessaly {

// The shell on the headless host with the virtual audio device: the splash scene (without its
// start-up) is loaded and its first frame has run, so the shell is live and its sources are bound.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::AudioDevice::OpenVirtual(true);
        SharedResources::CURRENT_PAGE = "";   // as at process start, also after an earlier test
        Config::FRAGMENT_CURRENT = "";
        // The real main menu lives above the shell; these tests navigate to a plain page.
        engine::SceneManager::Register(Config::PAGE_MAIN_MENU,
                                       [] { ShellScenes::BuildPlaceholderPage(Config::PAGE_MAIN_MENU); });
        ShellScenes::RegisterShellScenes();
        // The shell's navigation and sounds without the start-up (StartUpTest runs that).
        engine::SceneManager::Register(Config::PAGE_SPALSH_SCREEN, [] {
            ShellScenes::BuildShell();
            ShellScenes::BuildSplashView();
        });
        // The shell's tests navigate to a page above the shell; a plain stand-in serves.
        if (!engine::SceneManager::IsRegistered(Config::PAGE_WAITING_SCENE))
            engine::SceneManager::Register(Config::PAGE_WAITING_SCENE,
                                           [] { ShellScenes::BuildPlaceholderPage(Config::PAGE_WAITING_SCENE); });
        ASSERT_TRUE(engine::SceneManager::Load(Config::PAGE_SPALSH_SCREEN));
        host.Step();
        ASSERT_NE(SharedResources::sharedResources, nullptr);
        ASSERT_NE(SharedResources::Audio::BackgroundMusic, nullptr);
        // The cues are synthesized on a worker: the sound tests start once they are all there.
        for (const auto& c : SharedResources::sharedResources->node()->components()) {
            auto* source = dynamic_cast<engine::AudioSource*>(c.get());
            if (source && source->clip()) {
                ASSERT_EQ(source->clip()->WaitUntilDone(std::chrono::seconds(30)), engine::AudioLoadState::Loaded);
            }
        }
        // The song source gets a clip of its own, as song preparation would give it.
        SharedResources::Audio::GameSound->SetClip(tessaly::SoundCues::Make("BackgroundDB"));
        SharedResources::Audio::GameSound->SetLoop(true);
    }
    void TearDown() override {
        engine::Engine::Reset();
        engine::AudioDevice::Close();
    }

    engine::AudioSource* Music() { return SharedResources::Audio::BackgroundMusic; }
    engine::AudioSource* Song() { return SharedResources::Audio::GameSound; }
    // Steps until no fade or load is left running on the shell (at most five seconds).
    void Settle() { host.Step(300); }

    TempProfile profile;
    engine::HeadlessHost host{60};
};

} // namespace tessaly
