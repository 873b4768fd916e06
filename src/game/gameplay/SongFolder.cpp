/*
 * Turns a folder on disk into a playable song and hands that song to the rest of the game. Read
 * checks the folder, parses song.json, then finds the audio and loads the charts; the first
 * failure ends it with a reason in `error` and no song. Apply copies a finished song into the
 * static fields of SharedData, and LoadClip passes the stored MP3 path to the audio engine. Both
 * expect a song that Read has filled.
 */
#include "game/gameplay/SongFolder.h"

#include <system_error>

#include "engine/audio/AudioClip.h"
#include "engine/platform/Files.h"
#include "game/state/SharedData.h"

namespace tessaly {
namespace fs = std::filesystem;

namespace {

// The file named `preferred` in dir, else the only file whose name ends with `suffix`.
std::optional<fs::path> FindFile(const fs::path& dir, const std::string& preferred, const std::string& suffix) {
    std::error_code ec;
    // A preferred name that is empty or not a regular file falls through to the suffix search, so
    // a lone "tune.mp3" is still found when "Music-<name>.mp3" does not exist.
    if (!preferred.empty() && fs::is_regular_file(dir / preferred, ec)) return dir / preferred;
    std::optional<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string file = entry.path().filename().string();
        if (!entry.is_regular_file() || file.size() < suffix.size()) continue;
        if (file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        if (found) return std::nullopt;   // more than one: ambiguous
        found = entry.path();
    }
    return found;
}

} // namespace

std::optional<SongFolder> SongFolder::Read(const fs::path& dir, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = "no song folder at " + dir.string();
        return std::nullopt;
    }
    auto text = engine::Files::ReadAll(dir / "song.json");
    if (!text) {
        error = "no song.json in " + dir.string();
        return std::nullopt;
    }
    auto entry = SongEntry::Parse(*text, error);
    if (!entry) {
        // Parse has put its reason in `error`; the path goes in front so the message also tells
        // which file was at fault.
        error = (dir / "song.json").string() + ": " + error;
        return std::nullopt;
    }
    SongFolder song;
    // Moves in just the SongEntry base part; the audio path and the charts, which SongFolder adds,
    // are filled in below.
    static_cast<SongEntry&>(song) = std::move(*entry);

    auto mp3 = FindFile(dir, song.name.empty() ? "" : "Music-" + song.name + ".mp3", ".mp3");
    if (!mp3) {
        error = "no single MP3 file in " + dir.string();
        return std::nullopt;
    }
    song.mp3 = *mp3;
    auto easy = FindFile(dir, song.name.empty() ? "" : song.name + "-easy.txt", "-easy.txt");
    // A missing, ambiguous or unreadable easy chart all end in the same null here, so one message
    // covers the three.
    auto easyText = easy ? engine::Files::ReadAll(*easy) : std::nullopt;
    if (!easyText) {
        error = "no easy chart in " + dir.string();
        return std::nullopt;
    }
    song.easyChart = std::move(*easyText);
    // The "*" form is for the error message alone: without a song name, FindFile gets an empty
    // preferred name and searches by suffix.
    const std::string hardName = (song.name.empty() ? "*" : song.name) + "-hard.txt";
    if (auto hard = FindFile(dir, song.name.empty() ? "" : hardName, "-hard.txt")) {
        auto hardText = engine::Files::ReadAll(*hard);
        if (!hardText) {
            error = "the hard chart " + hard->string() + " cannot be read";
            return std::nullopt;
        }
        song.hardChart = std::move(*hardText);
    } else if (song.HasHardChart()) {
        // song.json promises a hard chart, so the file's absence is the fault, not an empty chart.
        error = "the hard chart file " + hardName + " is missing from " + dir.string();
        return std::nullopt;
    }
    return song;
}

void SongFolder::Apply() const {
    SharedData::MusicNoteEasy = easyChart;
    SharedData::MusicNoteHard = hardChart;
    SharedData::TimeToArrive = timeArrive;
    SharedData::CountButtonEasyLevel = count;
    SharedData::Delay = speed;
    SharedData::TimeToArriveB = timeArriveB;
    SharedData::CountButtonHardLevel = countB;
    SharedData::DelayB = speedB;
    SharedData::MusicName = mp3.filename().string();
    SharedData::MusicNameWithoutSuffix = name;
    SharedData::SongTitle = title;
    SharedData::SongArtist = artist;
}

std::shared_ptr<engine::AudioClip> SongFolder::LoadClip() const { return engine::AudioClip::FromMp3File(mp3); }

} // namespace tessaly
