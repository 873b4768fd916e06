#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/SceneManager.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/input/Input.h"
#include "engine/platform/Links.h"
#include "engine/routine/Workers.h"
#include "game/net/APIs.h"
#include "game/net/NetTestServers.h"
#include "game/net/TransportDriver.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/shell/ShellSteps.h"
#include "game/shell/Utilities.h"
#include "game/shell/WaitingDialog.h"
#include "game/shell/YesOrNoDialog.h"
#include "game/state/AccountManager.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"
#include "game/state/TempProfile.h"
#include "server/GameServer.h"

namespace tessaly {

// The game's start-up on the headless host: the splash scene with its shell, against the
// reference server on loopback (ephemeral ports) or against nothing at all (every port closed).
class StartUpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::AudioDevice::OpenVirtual(true);
        FreshProcess();
        ShellScenes::RegisterShellScenes();
        TransportDriver::ResetLinkState();
        TransportDriver::SetServerAddress("127.0.0.1");
        const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
        TransportDriver::SetServerPort(ClosedPort());
        TransportDriver::SetServerLink(closed + "/tessaly/api/v1/");
        Utilities::SetProbeUrl(closed + "/generate_204");
        engine::Links::SetOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        engine::Engine::Reset();
        engine::AudioDevice::Close();
        APIs::StopCountryRefresh();
        engine::Workers::Shutdown();
        server.reset();
        engine::Links::SetOpener(nullptr);
        Utilities::SetProbeUrl("");
        ShellSteps::topBarTakesBack = nullptr;
        std::filesystem::remove_all(serverRoot);
    }

    // The statics as a new process has them.
    static void FreshProcess() {
        SharedResources::CURRENT_PAGE = "";
        Config::FRAGMENT_CURRENT = "";
        SharedResources::Authenticate = SharedResources::loadCatalogMusic = false;
        SharedResources::loadCatalogStore = SharedResources::completeLoadData = false;
        SharedData::UserData::UserId = 0;
        SharedData::AssetsCatalog.clear();
        SharedData::UnlockList.clear();
        SharedData::IsActivePauseMenu = false;
    }

    // A new run of the game: everything torn down, the statics fresh, the splash loaded and its
    // first frame run.
    void Relaunch() {
        engine::Engine::Reset();
        engine::Input::AddSource(&host);   // the reset forgot every input source
        FreshProcess();
        ShellScenes::RegisterShellScenes();
        Launch();
    }
    void Launch() {
        ASSERT_TRUE(engine::SceneManager::Load(Config::PAGE_SPALSH_SCREEN));
        host.Step();
    }

    void StartServer(std::int32_t version = 83, bool force = false, const std::string& changes = "New songs") {
        serverRoot = std::filesystem::temp_directory_path() /
                     ("tessaly-startup-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(serverRoot);
        std::filesystem::create_directories(serverRoot / "content");
        server::Options options;
        options.port = 0;
        options.httpPort = 0;
        options.data = serverRoot / "data";
        options.content = serverRoot / "content";
        options.version = version;
        options.force = force;
        options.changes = changes;
        options.frameTimeoutMs = 2000;
        server = std::make_unique<server::GameServer>(options);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        const std::string http = "http://127.0.0.1:" + std::to_string(server->HttpPort());
        TransportDriver::SetServerPort(server->SocketPort());
        TransportDriver::SetServerLink(http + "/tessaly/api/v1/");
        Utilities::SetProbeUrl(http + "/generate_204");
    }

    // Steps until the gate has opened (the splash is the current page).
    bool UntilGateOpens() {
        return host.StepUntil([] { return SharedResources::CURRENT_PAGE == Config::PAGE_SPALSH_SCREEN; });
    }
    bool UntilMainMenu() {
        return host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == Config::PAGE_MAIN_MENU; });
    }

    static int ClosedPort() { return test::ClosedPort(); }

    MessageDialog& Message() { return *SharedResources::messageDialog; }

    TempProfile profile;
    engine::HeadlessHost host{60};
    std::unique_ptr<server::GameServer> server;
    std::filesystem::path serverRoot;
    std::vector<std::string> opened;
};

} // namespace tessaly
