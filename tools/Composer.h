#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/SongPlan.h"

namespace tessaly::songs {

// One pitched note; times in ms from the start of the song's audio.
struct Note {
    std::int64_t time = 0;
    std::int64_t duration = 0;
    int pitch = 60;            // MIDI note number
    bool ornament = false;     // a passing note: heard, charted only in the hard chart
};

struct DrumHit {
    enum class Kind { Kick, Snare, Hat };
    std::int64_t time = 0;
    Kind kind = Kind::Kick;
    float level = 1.0f;
};

struct Chord {
    std::int64_t time = 0;
    std::int64_t duration = 0;
    std::array<int, 3> pitches{};
};

// A composed song: what the synthesizer plays and what the charts are made from.
struct Score {
    std::vector<Note> melody;   // in time order, one note at a time
    std::vector<Note> bass;
    std::vector<DrumHit> drums;
    std::vector<Chord> pads;
    std::int64_t lengthMs = 0;
};

// Composes the song of `plan`: a bar or two of intro, then a melody over a chord progression,
// ending 1.5 s after its last note, with exactly plan.easyNotes main notes (and in the Runs form
// exactly plan.hardNotes notes in all); the same plan always gives the same score.
Score Compose(const SongPlan& plan);

} // namespace tessaly::songs
