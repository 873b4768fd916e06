#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace tessaly {

// Playing one song straight from a song folder, before the menus exist: `tessaly --song DIR`
// with --autoplay, --trace FILE and --input FILE (docs/trace.md, docs/input.md).
class PlaySong {
public:
    struct Options {
        std::filesystem::path song;
        std::filesystem::path trace;
        std::filesystem::path input;
        bool autoplay = false;
        std::string language = "EN";
    };

    // Takes argv[i] when it is one of the four options (or --lang EN|FA), moving i past its value;
    // `bad` is set when its value is missing or wrong.
    static bool ParseOption(int argc, char** argv, int& i, Options& o, bool& bad);

    // After the host exists: opens the audio device, the shell and the song's page. False (with
    // the reason printed) when the song cannot be played.
    static bool Begin(const Options& o, bool headless);
    // The run is over: the result page has shown for a moment, or the game scene has shown its
    // "Error" panel (the song cannot be played) for UNPLAYABLE_SECONDS of game time.
    static bool Finished();
    // Prints the result line (the reason on stderr when the song could not be played), closes the
    // trace and returns the run's exit status: 1 when the song could not be played, else 0.
    static int End();

    static constexpr double UNPLAYABLE_SECONDS = 0.5;

    static bool active() { return _active; }

private:
    static inline bool _active = false;
    static inline long long _resultFrame = -1;
    static inline double _unplayableSince = -1;   // game time the "Error" panel was first seen
};

} // namespace tessaly
