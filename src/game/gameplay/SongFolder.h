#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "game/gameplay/SongEntry.h"

namespace engine {
class AudioClip;
}

namespace tessaly {

// A song on disk, as the demo song generator writes it: a folder holding "song.json" (the catalog
// entry, SongEntry), the audio "Music-<name>.mp3" (or the folder's only MP3) and the charts
// "<name>-easy.txt" and "<name>-hard.txt". A name that is not a song name (protocol/SongName.h) is refused
// before it names a file.
struct SongFolder : SongEntry {
    std::filesystem::path mp3;
    std::string easyChart;
    std::string hardChart;   // empty when the song has none (no hard-chart values in song.json)

    // The song plays a hard chart after its easy one: song.json gives it a tile count, a spawn
    // lead and a travel time, as the game scene requires.
    bool HasHardChart() const { return countB > 0 && timeArriveB > 0 && speedB > 0; }

    // Reads the folder; null and a reason when the song cannot be played from it (among them a
    // missing hard chart file of a song that has one).
    static std::optional<SongFolder> Read(const std::filesystem::path& dir, std::string& error);

    // Fills the shared game state with the song, as the song list and preparation screen would.
    void Apply() const;
    // Starts decoding the song's audio.
    std::shared_ptr<engine::AudioClip> LoadClip() const;
};

} // namespace tessaly
