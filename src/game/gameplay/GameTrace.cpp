#include "game/gameplay/GameTrace.h"

#include <cmath>
#include <fstream>
#include <memory>

#include "engine/audio/AudioSource.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/SceneManager.h"
#include "engine/routine/Time.h"
#include "engine/platform/Log.h"
#include "game/shell/SharedResources.h"

namespace tessaly {
namespace {
std::unique_ptr<std::ofstream> gFile;

long long Ms(double seconds) { return std::llround(seconds * 1000.0); }
} // namespace

bool GameTrace::Open(const std::filesystem::path& file) {
    Close();
    auto out = std::make_unique<std::ofstream>(file, std::ios::out | std::ios::trunc);
    if (!*out) {
        engine::Log::Error("Cannot write the trace file " + file.string());
        return false;
    }
    gFile = std::move(out);
    _open = true;
    WatchPages();
    return true;
}

void GameTrace::Close() {
    if (gFile) gFile->flush();
    gFile.reset();
    _open = false;
    if (_hook) engine::FrameHooks::Remove(_hook);
    _hook = 0;
    _lastPage.clear();
}

void GameTrace::SetListener(void (*listener)(const std::string& line)) {
    _listener = listener;
    if (listener) WatchPages();
}

void GameTrace::WatchPages() {
    if (_hook) return;
    // A page is a scene: its change shows in the first frame that runs it.
    _hook = engine::FrameHooks::Add(engine::FrameHooks::Hook::PreUpdate, [] {
        const std::string& page = engine::SceneManager::ActiveSceneName();
        if (page == _lastPage) return;
        _lastPage = page;
        Write("page", {{"page", page}});
    });
}

void GameTrace::Write(std::string_view event, nlohmann::json fields) {
    if (!_open && !_listener) return;
    nlohmann::json line = nlohmann::json::object();
    line["frame"] = engine::Time::frameCount;
    line["game_ms"] = Ms(engine::Time::time);
    auto* song = SharedResources::Audio::GameSound;
    line["audio_ms"] = song ? Ms(song->time()) : 0;
    line["event"] = std::string(event);
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    std::string text = line.dump();
    if (gFile) {
        *gFile << text << '\n';
        gFile->flush();
    }
    if (_listener) _listener(text);
}

} // namespace tessaly
