#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace tessaly {

// Playing one song from the command line, before the menus exist:
//   `tessaly --play-song N`: as a player's copy gets it: the catalog is loaded and refreshed from
//   the game server as at start, the song's values are set from catalog entry N as the song list
//   sets them, and "WaitingScene" fetches, checks and loads its files from the content server;
//   `tessaly --song DIR`: one song folder straight from disk (tests and tools);
// both with --autoplay, --trace FILE and --input FILE (docs/trace.md, docs/input.md). With
// --autoplay the preparation screen's start button is pressed once it shows.
class PlaySong {
public:
    struct Options {
        std::filesystem::path song;
        std::string playSong;   // catalog name of the song for --play-song
        std::filesystem::path trace;
        std::filesystem::path input;
        bool autoplay = false;
        std::string language = "EN";
    };

    // Takes argv[i] when it is one of the five options (or --lang EN|FA), moving i past its value;
    // `bad` is set when its value is missing or wrong.
    static bool ParseOption(int argc, char** argv, int& i, Options& o, bool& bad);

    // After the host exists: opens the audio device (the virtual one with `virtualSound`: a
    // headless run, or a window on the headless clock), the shell and the song's page. False (with
    // the reason printed) when the song cannot be played.
    static bool Begin(const Options& o, bool virtualSound);
    // The run is over: the result page has shown for a moment, or the game scene has shown its
    // "Error" panel (the song cannot be played) for UNPLAYABLE_SECONDS of game time.
    static bool Finished();
    // Prints the result line (the reason on stderr when the song could not be played), closes the
    // trace and returns the run's exit status: 1 when the song could not be played, else 0.
    static int End();

    static constexpr double UNPLAYABLE_SECONDS = 0.5;

    static bool active() { return _active; }
    // A song was asked for on the command line.
    static bool Requested(const Options& o) { return !o.song.empty() || !o.playSong.empty(); }

private:
    static bool BeginFromCatalog(const Options& o);
    static inline bool _active = false;
    static inline long long _resultFrame = -1;
    static inline double _unplayableSince = -1;   // game time the "Error" panel was first seen
};

} // namespace tessaly
