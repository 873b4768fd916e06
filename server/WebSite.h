#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tessaly::server {

// The browser build of the game (--web DIR): the files of DIR's top folder, served from the same
// origin as the API and the songs. Every answer isolates the page (Cross-Origin-Opener-Policy and
// -Embedder-Policy, which the game's threads need), names its type, goes compressed (gzip) to a
// browser that takes it, and carries an ETag with "Cache-Control: no-cache": a browser keeps its
// copy and asks each time whether it is still current, so a new build replaces the old one at the
// next load. A file is read again when it changes on disk. The files found at the start are read
// and compressed on a thread of their own right away, so that the first visitor does not wait for
// the game's compression (about a second for its WebAssembly); a build that ships a compressed
// copy beside a file (<name>.gz, not served itself) spares the server that work, and is used when
// it unpacks to the file's bytes.
class WebSite {
public:
    explicit WebSite(std::filesystem::path root);

    struct Answer {
        int status = 200;            // 200, or 304 when the browser's copy is current
        std::string type;
        std::string body;            // empty for 304
        std::string headers;         // extra header lines, each ending in \r\n
    };
    // The answer for a GET of `path` ("/" is index.html), or nullopt when the site has no such file.
    std::optional<Answer> Get(const std::string& path, const std::string& acceptEncoding, const std::string& ifNoneMatch);

    // The type a file of this name is served with.
    static std::string TypeOf(const std::string& name);
    // Whether a browser's Accept-Encoding takes gzip.
    static bool TakesGzip(const std::string& acceptEncoding);
    // Whether a name is a compressed copy of another file (<name>.gz).
    static bool IsPacked(const std::string& name);
    // Headers every answer of the site carries.
    static constexpr const char* ISOLATION =
        "Cross-Origin-Opener-Policy: same-origin\r\nCross-Origin-Embedder-Policy: require-corp\r\n"
        "Cross-Origin-Resource-Policy: same-origin\r\n";

private:
    struct File {
        std::filesystem::file_time_type modified;
        std::uintmax_t size = 0;
        std::string plain;
        std::string gzip;            // empty when compressing does not pay
        std::string etag;
    };
    std::shared_ptr<const File> Load(const std::string& name);

    void Prepare(std::stop_token stop);

    std::filesystem::path _root;
    std::mutex _mutex;
    std::map<std::string, std::shared_ptr<const File>> _files;
    std::jthread _preparing;   // last: stopped and joined before the rest goes
};

// gzip of `bytes` (RFC 1952), empty on failure.
std::string Gzip(const std::string& bytes);
// What a gzip stream holds; nullopt when it is damaged or has bytes after its end.
std::optional<std::string> Gunzip(const std::string& bytes);

} // namespace tessaly::server
