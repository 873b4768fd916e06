#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace tessaly::songs {

// What the player asks to import.
struct ImportRequest {
    std::filesystem::path mp3;
    std::filesystem::path content;   // the content folder (the server's --content)
    std::string title;               // empty: the ID3 tag's, else the file's name
    std::string artist;              // empty: the ID3 tag's, else "Imported"
    std::string id;                  // empty: the next free song id
    bool force = false;              // overwrite an existing id; share a priced song's artist
};

struct ImportResult {
    std::string error;   // empty when the song was written
    std::string id, title, artist;
    double bpm = 0;
    int easyNotes = 0, hardNotes = 0;
    bool ok() const { return error.empty(); }
};

// Songs shorter than this are refused, and so are songs longer than the longer limit.
inline constexpr double IMPORT_MIN_SECONDS = 20;
inline constexpr double IMPORT_MAX_SECONDS = 20 * 60;
// No MP3 of at most IMPORT_MAX_SECONDS is larger than this (320 kbit/s, MPEG's highest rate, with
// room for tags and cover pictures): a larger file is refused from its size, before it is read.
inline constexpr std::uintmax_t IMPORT_MAX_BYTES = static_cast<std::uintmax_t>(IMPORT_MAX_SECONDS * 320000 / 8) + (16u << 20);

// Analyses the MP3 and writes its song folder into the content folder as the demo songs are
// written: tessaly/sound/Music-N.mp3, tessaly/notes/N-easy.txt and N-hard.txt, songs/N/ with
// song.json and the same three files. songs/N/ is built beside its place and renamed into it, so
// the catalog never sees half a song; on any failure nothing of the song is left.
ImportResult ImportSong(const ImportRequest& request);

// tessaly-songs --import FILE.mp3 --content DIR [--title T] [--artist A] [--id N] [--force]
int ImportMain(int argc, char** argv);

} // namespace tessaly::songs
