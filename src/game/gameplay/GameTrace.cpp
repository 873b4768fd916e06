/*
 * Turns game events into JSON lines for a file, a listener or both. Write stamps an event with the
 * frame and the clocks and passes the text on. Page and dialog events come from two frame hooks
 * that compare the current state with what was last written, so only a change makes a line. Open
 * and SetListener start the hooks; Close removes them and forgets the compared state, so a new
 * trace reports the current page and any showing dialog again.
 */
#include "game/gameplay/GameTrace.h"

#include <cmath>
#include <fstream>
#include <memory>

#include "engine/audio/AudioSource.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/SceneManager.h"
#include "engine/routine/Time.h"
#include "engine/platform/Log.h"
#include "engine/ui/RtlLabel.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/SharedResources.h"
#include "game/shell/Toast.h"
#include "game/shell/WaitingDialog.h"
#include "game/shell/YesOrNoDialog.h"

namespace tessaly {
namespace {
std::unique_ptr<std::ofstream> gFile;

// What the trace last wrote of each dialog and of the toast.
struct SeenDialog {
    // The defaults equal a hidden dialog, so one that has not shown since watching began writes
    // nothing.
    bool shown = false;
    std::string text;
};
// Slots 0 to 2 follow the order of the dialog array in WatchPages; slot 3 is the toast.
SeenDialog gSeenDialogs[4];

// Rounds to the nearest millisecond: 0.0167 s gives 17, where a plain cast would give 16.
long long Ms(double seconds) { return std::llround(seconds * 1000.0); }
} // namespace

bool GameTrace::Open(const std::filesystem::path& file) {
    // Ends an earlier trace even if the new file then fails to open. It also clears the hook ids,
    // without which WatchPages would return at once.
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
    if (_dialogHook) engine::FrameHooks::Remove(_dialogHook);
    _hook = _dialogHook = 0;
    for (auto& seen : gSeenDialogs) seen = {};
    _lastPage.clear();
}

void GameTrace::SetListener(void (*listener)(const std::string& line)) {
    _listener = listener;
    if (listener) {
        WatchPages();
    } else if (!_open) {
        Close();   // nothing reads the events any more: stop watching (a later listener starts anew)
    }
}

void GameTrace::WatchPages() {
    // The page hook's id stands for both hooks, as they are added and removed together; a second
    // request adds no duplicates.
    if (_hook) return;
    // A page is a scene: its change shows in the first frame that runs it.
    _hook = engine::FrameHooks::Add(engine::FrameHooks::Hook::PreUpdate, [] {
        const std::string& page = engine::SceneManager::ActiveSceneName();
        if (page == _lastPage) return;
        _lastPage = page;
        Write("page", {{"page", page}});
    });
    // A dialog (or the toast) as the frame left it: shown or hidden, and its text while shown.
    _dialogHook = engine::FrameHooks::Add(engine::FrameHooks::Hook::Layout, [] {
        auto& seen = gSeenDialogs;
        const BaseDialog* dialogs[] = {SharedResources::waitingDialog, SharedResources::yesOrNoDialog,
                                       SharedResources::messageDialog};
        for (int i = 0; i < 4; ++i) {
            const bool shown = i < 3 ? dialogs[i]->IsShowing() : Toast::IsShowing();
            // Stays empty while hidden, so a text change behind a hidden dialog is no event. A new
            // text while it shows writes another line with "shown" still true.
            std::string text;
            if (shown && i < 3) text = dialogs[i]->text();
            else if (shown && Toast::MessageLabel()) text = Toast::MessageLabel()->text();
            if (shown == seen[i].shown && text == seen[i].text) continue;
            seen[i] = {shown, text};
            nlohmann::json fields = {{"dialog", i < 3 ? dialogs[i]->name() : "Toast"}, {"shown", shown}};
            if (shown) fields["text"] = text;
            Write("dialog", std::move(fields));
        }
    });
}

void GameTrace::Write(std::string_view event, nlohmann::json fields) {
    if (!_open && !_listener) return;
    nlohmann::json line = nlohmann::json::object();
    line["frame"] = engine::Time::frameCount;
    line["game_ms"] = Ms(engine::Time::time);
    auto* song = SharedResources::Audio::GameSound;
    // Without a song the audio time is written as 0, so the member is present in every line.
    line["audio_ms"] = song ? Ms(song->time()) : 0;
    line["event"] = std::string(event);
    // Copied after the stamps, so an extra member named "frame", for example, would replace the
    // stamp.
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
