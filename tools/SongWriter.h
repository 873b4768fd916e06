#pragma once
#include <filesystem>
#include <string>

#include "tools/Charts.h"
#include "tools/Composer.h"
#include "tools/SongPlan.h"

namespace tessaly::songs {

// A composed song with its two charts.
struct MadeSong {
    const SongPlan* plan = nullptr;
    Score score;
    std::vector<ChartEntry> easy;
    std::vector<ChartEntry> hard;
};

MadeSong MakeSong(const SongPlan& plan);

// The catalog entry of a song as the server hands it out (songs/N/song.json): timing values of
// both charts and their counts (entries minus one: a chart's last entry only ends the one before).
std::string SongJson(const MadeSong& song);

// The game's built-in catalog: the five built-in songs with their easy charts in `notes`.
std::string BuiltinCatalog();

// Writes one song under `out`: tessaly/sound/Music-N.mp3, tessaly/notes/N-easy.txt and N-hard.txt,
// songs/N/song.json with the same three files beside it. False and `error` on failure.
bool WriteSong(const std::filesystem::path& out, const SongPlan& plan, std::string& error);

// Writes `text` to `file` through a temporary file, so readers never see half a file.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text, std::string& error);

} // namespace tessaly::songs
