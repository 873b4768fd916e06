#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class AudioClip;
}

namespace tessaly {

// A song on disk, as the demo song generator writes it: a folder holding "song.json" (the catalog
// entry: `name` and a `metaData` object with timearrive, count, speed, timeArriveB, countB,
// speedB; the members may also stand at the top level), the audio "Music-<name>.mp3" (or the
// folder's only MP3) and the charts "<name>-easy.txt" and "<name>-hard.txt".
struct SongFolder {
    std::string name;
    std::filesystem::path mp3;
    std::string easyChart;
    std::string hardChart;   // empty when the song has none (no hard-chart values in song.json)
    int timeArrive = 0, count = 0, speed = 0;
    int timeArriveB = 0, countB = 0, speedB = 0;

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
