// bench menu.open_ms: loading "MainMenu" with a 10,000-song catalog until its first drawn frame
// (the scene built, the rows made and filled, one offscreen frame drawn).
// bench menu.scroll_frame_us_p99 / menu.scroll_frame_us_max: one headless frame (the game's
// updates, the scroll view and the recycling list, layout; no drawing) while scripted flings carry
// the list from the top to the bottom and back.
// The player's data goes to a temporary folder; every server request fails at once (port 1).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/host/Engine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/platform/Files.h"
#include "engine/platform/Log.h"
#include "engine/platform/Prefs.h"
#include "engine/render/Renderer.h"
#include "game/menus/ListItemBase.h"
#include "game/menus/Main.h"
#include "game/menus/RecyclingList.h"
#include "game/net/APIs.h"
#include "game/net/Asset.h"
#include "game/net/TransportDriver.h"
#include "game/pages/GamePages.h"
#include "game/shell/SharedResources.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

using namespace tessaly;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<Asset> Catalog(int songs) {
    std::vector<Asset> catalog;
    catalog.reserve(static_cast<size_t>(songs));
    for (int i = 1; i <= songs; ++i) {
        Asset a;
        a.name = std::to_string(i);
        a.type = "Music";
        a.format = "mp3";
        MetaData m;
        m.title = "Song number " + std::to_string(i);
        m.name = "Artist " + std::to_string(i);
        m.currency = 1 + i % 5;
        m.valueCurrency = 10 * (i % 40);
        a.metaData = m;
        catalog.push_back(std::move(a));
    }
    return catalog;
}

Main* Menu() {
    engine::Node* root = engine::Node::Find(Config::PAGE_MAIN_MENU);
    return root ? root->GetComponent<Main>() : nullptr;
}

} // namespace

int main() {
    char pattern[] = "/tmp/tessaly-bench-menu-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path data = pattern;
    engine::Files::SetPersistentDataPath(data);
    engine::Prefs::Open(data / "prefs.sqlite");
    engine::Log::SetListener([](engine::LogLevel, std::string_view) {});
    TransportDriver::SetServerAddress("127.0.0.1");
    TransportDriver::SetServerPort(1);
    TransportDriver::SetServerLink("http://127.0.0.1:1/tessaly/api/v1/");
    APIs::SetCountryLookupUrl("http://127.0.0.1:1/json/");
    engine::AudioDevice::OpenVirtual(true);

    SharedData::UserData::Language = "EN";
    LocalizationManager::LoadLocalizedText("EN");
    SharedData::AssetsCatalog = Catalog(10000);
    GamePages::RegisterAll();
    SharedResources::CURRENT_PAGE = Config::PAGE_MAIN_MENU;

    engine::HeadlessHost host(60);
    auto renderer = engine::Renderer::CreateOffscreen();

    auto open0 = Clock::now();
    engine::SceneManager::Load(Config::PAGE_MAIN_MENU);
    host.Step();
    Main* menu = Menu();
    if (!menu || !menu->view().musicList->items()) {
        std::fprintf(stderr, "bench_menu: the song list was not built\n");
        return 1;
    }
    const double builtMs = std::chrono::duration<double, std::milli>(Clock::now() - open0).count();
    if (renderer) renderer->RenderFrame();
    std::fprintf(stderr, "bench_menu: built in %.2f ms\n", builtMs);
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - open0).count();
    AddComponent::List* list = menu->view().musicList;
    std::fprintf(stderr, "bench_menu: %zu rows for %d songs\n", list->items()->size(), list->itemsTotal());

    std::vector<double> us;
    auto frame = [&] {
        auto t0 = Clock::now();
        host.Step();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    };
    host.Step(30);   // warm up: the bar's count-ups end
    // A fling: the finger goes down in the list, moves 1200 units in four frames and lets go.
    auto fling = [&](float direction) {
        const float from = direction > 0 ? 300.f : 1500.f;
        host.Touch(0, {540, from}, engine::TouchPhase::Began);
        frame();
        for (int i = 1; i <= 4; ++i) {
            host.Touch(0, {540, from + direction * 300.f * static_cast<float>(i)}, engine::TouchPhase::Moved);
            frame();
        }
        host.Touch(0, {540, from + direction * 1200.f}, engine::TouchPhase::Ended);
        for (int i = 0; i < 40; ++i) frame();
    };
    int flings = 0;
    while (list->lastItemIndex() < list->itemsTotal() - 1 && flings < 5000) {
        fling(+1);
        ++flings;
    }
    const bool reachedEnd = list->lastItemIndex() == list->itemsTotal() - 1;
    while (list->items()->front()->Index() > 0 && flings < 10000) {
        fling(-1);
        ++flings;
    }
    const bool backAtTop = list->items()->front()->Index() == 0;
    std::fprintf(stderr, "bench_menu: %d flings, %zu frames, end %s, back %s\n", flings, us.size(),
                 reachedEnd ? "reached" : "NOT reached", backAtTop ? "at the top" : "NOT at the top");

    std::sort(us.begin(), us.end());
    std::printf("bench menu.open_ms %.2f ms\n", openMs);
    std::printf("bench menu.scroll_frame_us_p99 %.1f us\n", us[us.size() * 99 / 100]);
    std::printf("bench menu.scroll_frame_us_max %.1f us\n", us.back());

    renderer.reset();
    engine::Engine::Reset();
    engine::AudioDevice::Close();
    APIs::StopCountryRefresh();
    engine::Prefs::Close();
    std::error_code ec;
    fs::remove_all(data, ec);
    return reachedEnd && backAtTop ? 0 : 1;
}
