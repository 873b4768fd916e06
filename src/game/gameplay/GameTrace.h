#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaly {

// The game's event trace: one JSON object per line, each with the frame number, the game time and
// the song's audio time in ms. Events: "spawn", "hit", "lose", "milestone", "switch", "complete",
// "page", "dialog". Off unless a file is open; main thread only.
class GameTrace {
public:
    // Opens (truncates) the trace file and starts watching page changes. False when it cannot.
    static bool Open(const std::filesystem::path& file);
    static void Close();
    static bool enabled() { return _open; }
    // Something reads the events (a file or a listener): worth building them.
    static bool active() { return _open || _listener; }

    // Writes one event with the given extra members (an object; may be empty).
    static void Write(std::string_view event, nlohmann::json fields = nlohmann::json::object());

    // Tests: every line written, also without a file.
    static void SetListener(void (*listener)(const std::string& line));

private:
    static void WatchPages();
    static inline bool _open = false;
    static inline int _hook = 0;
    static inline int _dialogHook = 0;
    static inline std::string _lastPage;
    static inline void (*_listener)(const std::string&) = nullptr;
};

} // namespace tessaly
