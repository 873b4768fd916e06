#include "tools/SongPlan.h"

namespace tessaly::songs {

const std::vector<SongPlan>& Plans() {
    // id, artist, title, bpm, root, minor, density, easy notes, seed,
    // currency, valueCurrency, timearrive, speed, timeArriveB, speedB, unlock, built-in, catalog count
    // (the built-in catalog's counts; song 2's is two below its chart, as that catalog has it),
    // form, hard chart entries, length in seconds.
    // The full songs run in eighth notes no faster than 138 bpm, so two notes of a chart are never
    // closer than 217 ms.
    static const std::vector<SongPlan> plans = {
        {"1", "Lumen Drift", "First Light", 138, 60, false, Density::Busy, 668, 0x1a11, 1, 0, 800, 1550, 800, 1350, true, true, 667,
         Form::Runs, 716, 180},
        {"2", "Cedar and Sail", "Harbor Lights", 128, 57, true, Density::Medium, 526, 0x2b22, 3, 10, 800, 1500, 800, 1300, false, true, 524,
         Form::Runs, 611, 178},
        {"3", "Mira Okan", "Slow Rain", 80, 65, false, Density::Sparse, 140, 0x3c33, 2, 200, 800, 1450, 800, 1250, false, true, 139},
        {"4", "Sable Arcade", "Neon Steps", 138, 64, true, Density::Busy, 607, 0x4d44, 3, 30, 20, 1700, 20, 1500, false, true, 606,
         Form::Runs, 644, 170},
        {"5", "Atlas Nine", "Paper Kites", 124, 67, false, Density::Medium, 498, 0x5e55, 4, 0, 2700, 1400, 2700, 1200, false, true, 497,
         Form::Runs, 591, 178},
        {"6", "Tessaly Studio", "Warm-Up", 120, 62, false, Density::Medium, 36, 0x6f66, 1, 0, 800, 1500, 800, 1300, false, false},
    };
    return plans;
}

const SongPlan* FindPlan(const std::string& id) {
    for (const SongPlan& p : Plans())
        if (p.id == id) return &p;
    return nullptr;
}

} // namespace tessaly::songs
