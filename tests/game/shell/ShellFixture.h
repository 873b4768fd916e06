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

// The shell on the headless host with the virtual audio device: the splash scene is loaded and
// its first frame has run, so the shell is live and its sources are bound.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::AudioDevice::OpenVirtual(true);
        // The real main menu lives above the shell; these tests navigate to a plain page.
        engine::SceneManager::Register(Config::PAGE_MAIN_MENU,
                                       [] { ShellScenes::BuildPlaceholderPage(Config::PAGE_MAIN_MENU); });
        ShellScenes::RegisterShellScenes();
        ASSERT_TRUE(engine::SceneManager::Load(Config::PAGE_SPALSH_SCREEN));
        host.Step();
        ASSERT_NE(SharedResources::sharedResources, nullptr);
        ASSERT_NE(SharedResources::Audio::BackgroundMusic, nullptr);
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
