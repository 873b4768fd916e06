#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tessaly::songs {

// How busy a song's melody is: which bar rhythms it draws from.
enum class Density { Sparse, Medium, Busy };

// How a melody's bars are made.
enum class Form {
    Loose,   // bars drawn from the density's rhythms until the notes run out; passing notes by chance
    Runs,    // fitted to `seconds`: eighth-note runs and fills, phrase endings held long enough to
             // stay held tiles, and exactly `hardNotes - easyNotes` passing notes
};

// Everything that makes one demo song what it is. The catalog values (`currency` … `speedB`) are
// the ones the game reads from the song's catalog entry.
struct SongPlan {
    std::string id;              // catalog name, "1" …
    std::string artist;
    std::string title;
    int bpm = 120;
    int root = 60;               // MIDI note of the key's tonic
    bool minor = false;
    Density density = Density::Medium;
    int easyNotes = 0;           // entries of the easy chart (the melody's main notes)
    std::uint64_t seed = 1;
    // Catalog values.
    int currency = 1;
    int valueCurrency = 0;
    int timearrive = 800;
    int speed = 1500;
    int timeArriveB = 800;
    int speedB = 1300;
    bool unlock = false;
    bool builtIn = true;         // one of the five songs of the game's built-in catalog
    int count = -1;              // easy chart's catalog `count`; -1: its entries less one
    Form form = Form::Loose;
    int hardNotes = 0;           // Runs: entries of the hard chart (main and passing notes)
    int seconds = 0;             // Runs: the song's length, at most (whole bars fill it)
};

// The catalog `count` of a song whose easy chart has `entries` entries.
inline int EasyCount(const SongPlan& plan, int entries) { return plan.count >= 0 ? plan.count : entries - 1; }

// The demo songs: "1" to "5" for the built-in catalog, "6" a 30-second song for tests.
const std::vector<SongPlan>& Plans();
const SongPlan* FindPlan(const std::string& id);

inline constexpr const char* SHORT_SONG = "6";

} // namespace tessaly::songs
