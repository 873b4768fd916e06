#pragma once
#include <filesystem>
#include <optional>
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

// A folder inside a content folder, open for writing. Every step from the content folder down is
// a folder of its own (made when missing), never a link: what is written through it stays inside
// the content folder whatever links someone planted there. (The content folder itself may be a
// link: that is the operator's choice.)
class ContentFolder {
public:
    // `relative` names folders only (no "..", not absolute). Null and `error` when a step is a
    // link or not a folder, or cannot be made.
    static std::optional<ContentFolder> Open(const std::filesystem::path& root, const std::filesystem::path& relative,
                                             std::string& error);
    ContentFolder(ContentFolder&& other) noexcept;
    ContentFolder& operator=(ContentFolder&&) = delete;
    ~ContentFolder();

    const std::filesystem::path& Path() const { return _path; }
    // Writes `text` to the file `name` so that readers never see half of it: into a temporary file
    // of a name no other writer has (made with O_EXCL | O_NOFOLLOW), flushed to disk, renamed over
    // `name` (a link there is replaced, never followed), and the folder flushed.
    bool WriteFile(const std::string& name, const std::string& text, std::string& error) const;
    // A folder `name` made in this one (an old one of that name is taken away first).
    bool MakeFolder(const std::string& name, std::string& error) const;
    // Renames `from` in this folder to `to` in `into` (links are moved, never followed).
    bool Rename(const std::string& from, const ContentFolder& into, const std::string& to, std::string& error) const;
    // `name` in `into` as a second name of the file `name` here; false when the file system has none.
    bool HardLink(const std::string& name, const ContentFolder& into) const;
    // Flushes the folder's entries (new names, renames) to disk.
    bool Flush(std::string& error) const;

private:
    ContentFolder(int fd, std::filesystem::path path) : _fd(fd), _path(std::move(path)) {}
    int _fd = -1;
    std::filesystem::path _path;
};

// Writes `text` to `root`/`relative` (ContentFolder::WriteFile), making the folders on the way.
bool WriteFileAtomically(const std::filesystem::path& root, const std::filesystem::path& relative,
                         const std::string& text, std::string& error);

} // namespace tessaly::songs
