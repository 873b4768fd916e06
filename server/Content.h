#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace tessaly::server {

// The content folder written by tessaly-songs: tessaly/sound/Music-N.mp3, tessaly/notes/N-easy.txt
// and N-hard.txt, songs/N/song.json (the catalog entry), and optionally store.json (extra store
// rows). Files are kept in memory after the first read and re-read when they change on disk.
// Safe to use from any thread.
class Content {
public:
    static constexpr std::uintmax_t MAX_FILE = 64u << 20;   // larger files are not served

    struct File {
        std::string bytes;
        std::array<unsigned char, 16> md5{};
        std::string contentType;
    };

    // `privateFolder` (the account database's folder) is never served, whatever links lead to it.
    explicit Content(std::filesystem::path root, std::filesystem::path privateFolder = {});

    // Maps a name from a request onto a file inside the content folder. The name may start with a
    // host ("127.0.0.1:8080/tessaly/sound/Music-1.mp3"): everything before its "tessaly" component is
    // dropped. Names that would leave the folder (".." components, absolute paths, links pointing
    // outside), names of folders, and files of the private folder (by path, or the same file under
    // another name: a hard link) give nullopt.
    std::optional<std::filesystem::path> Resolve(const std::string& name) const;
    // The file's bytes and digest, from memory when unchanged; null when it cannot be read.
    std::shared_ptr<const File> Load(const std::filesystem::path& file);

    // Every song of the folder as catalog entries (JSON objects), in ascending order of the id.
    // Rebuilt from the folder at most every two seconds.
    nlohmann::json Catalog();
    // The same as compact JSON text.
    std::shared_ptr<const std::string> CatalogText();
    // The store rows: the four built-in ones followed by those of store.json.
    nlohmann::json Products();

    const std::filesystem::path& Root() const { return _root; }

private:
    struct Cached {
        std::shared_ptr<const File> file;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type mtime{};
    };

    bool IsPrivate(const std::filesystem::path& full) const;

    std::filesystem::path _root;
    std::filesystem::path _canonicalRoot;
    std::filesystem::path _private;   // canonical; empty when none
    std::mutex _mutex;
    std::unordered_map<std::string, Cached> _files;
    struct Listing {
        nlohmann::json catalog;
        std::shared_ptr<const std::string> catalogText;
        nlohmann::json products;
    };
    // The catalog and the store rows as last read from the folder.
    std::shared_ptr<const Listing> Current();
    Listing Scan();

    std::shared_ptr<const Listing> _listing;
    std::chrono::steady_clock::time_point _listingTime{};
    bool _scanning = false;   // a request is reading the folder again
};

// True when `inner` is `outer` or lies below it (both canonical).
bool IsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer);

// True for a positive decimal number without leading zeros that fits 9 digits: a song id.
bool IsSongId(const std::string& text);

} // namespace tessaly::server
