#include "server/Content.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "protocol/SongName.h"
#include "server/Log.h"
#include "server/Records.h"
#include "server/Text.h"

namespace tessaly::server {

namespace fs = std::filesystem;

namespace {

// The catalog is rebuilt from the folder at most this often.
constexpr auto CATALOG_REFRESH = std::chrono::seconds(2);

std::string TypeOf(const fs::path& file) {
    std::string ext = file.extension().string();
    if (ext == ".mp3") return "audio/mpeg";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    if (ext == ".json") return "application/json";
    return "application/octet-stream";
}

bool ReadWhole(const fs::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    out = std::move(buffer).str();
    return true;
}

} // namespace

bool IsSongId(const std::string& text) { return IsSongName(text); }

bool IsWithin(const fs::path& inner, const fs::path& outer) {
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

Content::Content(fs::path root, fs::path privateFolder) : _root(std::move(root)) {
    std::error_code ec;
    _canonicalRoot = fs::weakly_canonical(fs::absolute(_root, ec), ec);
    if (!privateFolder.empty()) _private = fs::weakly_canonical(fs::absolute(privateFolder, ec), ec);
}

bool Content::IsPrivate(const fs::path& full) const {
    if (_private.empty()) return false;
    if (IsWithin(full, _private)) return true;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(_private, ec)) {
        std::error_code same;
        if (fs::equivalent(entry.path(), full, same)) return true;
    }
    return false;
}

std::optional<fs::path> Content::Resolve(const std::string& name) const {
    if (name.empty() || name.size() > 1024 || name.find('\0') != std::string::npos ||
        name.find('\\') != std::string::npos)
        return std::nullopt;
    std::string rest = name;
    for (const char* scheme : {"https://", "http://"})
        if (rest.rfind(scheme, 0) == 0) rest = rest.substr(std::string(scheme).size());
    if (!rest.empty() && rest[0] == '/') return std::nullopt;

    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t slash = rest.find('/', start);
        parts.push_back(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // A leading host ("127.0.0.1:8080", "cdn.example.org", "localhost") goes when a "tessaly"
    // component follows it.
    auto tessaly = std::find(parts.begin(), parts.end(), "tessaly");
    if (tessaly != parts.end()) parts.erase(parts.begin(), tessaly);

    fs::path relative;
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        relative /= part;
    }
    std::error_code ec;
    fs::path full = fs::weakly_canonical(_canonicalRoot / relative, ec);
    if (ec) return std::nullopt;
    // After links are followed the file must still lie below the content folder.
    auto [rootEnd, fullIt] = std::mismatch(_canonicalRoot.begin(), _canonicalRoot.end(), full.begin(), full.end());
    if (rootEnd != _canonicalRoot.end() || fullIt == full.end()) return std::nullopt;
    if (!fs::is_regular_file(full, ec)) return std::nullopt;
    if (IsPrivate(full)) {
        Log("content: " + ForLog(name) + " is a file of the data folder; refused");
        return std::nullopt;
    }
    return full;
}

std::shared_ptr<const Content::File> Content::Load(const fs::path& file) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > MAX_FILE) return nullptr;
    fs::file_time_type mtime = fs::last_write_time(file, ec);
    if (ec) return nullptr;
    std::string key = file.string();
    {
        std::lock_guard lock(_mutex);
        auto it = _files.find(key);
        if (it != _files.end() && it->second.size == size && it->second.mtime == mtime) return it->second.file;
    }
    auto loaded = std::make_shared<File>();
    if (!ReadWhole(file, loaded->bytes)) return nullptr;
    unsigned int digestSize = 0;
    EVP_Digest(loaded->bytes.data(), loaded->bytes.size(), loaded->md5.data(), &digestSize, EVP_md5(), nullptr);
    loaded->contentType = TypeOf(file);
    std::lock_guard lock(_mutex);
    _files[key] = Cached{loaded, loaded->bytes.size(), mtime};
    return loaded;
}

std::shared_ptr<const Content::Listing> Content::Current() {
    {
        std::lock_guard lock(_mutex);
        bool fresh = std::chrono::steady_clock::now() - _listingTime < CATALOG_REFRESH;
        // While one request reads the folder again, the others are answered from the last listing.
        if (_listing && (fresh || _scanning)) return _listing;
        _scanning = true;
    }
    std::shared_ptr<const Listing> listing;
    try {
        listing = std::make_shared<const Listing>(Scan());
    } catch (...) {
        std::lock_guard lock(_mutex);
        _scanning = false;
        throw;
    }
    std::lock_guard lock(_mutex);
    _listing = listing;
    _listingTime = std::chrono::steady_clock::now();
    _scanning = false;
    return listing;
}

nlohmann::json Content::Catalog() { return Current()->catalog; }

std::shared_ptr<const std::string> Content::CatalogText() { return Current()->catalogText; }

nlohmann::json Content::Products() { return Current()->products; }

Content::Listing Content::Scan() {
    std::vector<std::pair<long, nlohmann::json>> songs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(_root / "songs", ec)) {
        std::string id = entry.path().filename().string();
        if (!IsSongId(id)) continue;
        std::string text;
        if (!ReadWhole(entry.path() / "song.json", text)) continue;
        nlohmann::json song = nlohmann::json::parse(text, nullptr, false);
        if (!song.is_object()) {
            Log("catalog: songs/" + id + "/song.json is not a JSON object; skipped");
            continue;
        }
        auto audio = Resolve("tessaly/sound/Music-" + id + ".mp3");
        auto file = audio ? Load(*audio) : nullptr;
        if (!file) {
            Log("catalog: song " + id + " has no audio file; skipped");
            continue;
        }
        song["name"] = id;
        if (!song.contains("type")) song["type"] = "Music";
        song["size"] = static_cast<std::int64_t>(file->bytes.size());
        song["md5"] = Base64(file->md5.data(), file->md5.size());
        std::string why;
        if (!ReadsAsAsset(song, why)) {
            Log("catalog: songs/" + id + "/song.json: the game cannot read its member " + ForLog(why) + "; skipped");
            continue;
        }
        songs.emplace_back(std::stol(id), std::move(song));
    }
    std::sort(songs.begin(), songs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Listing listing;
    listing.catalog = nlohmann::json::array();
    for (auto& [id, song] : songs) listing.catalog.push_back(std::move(song));
    listing.catalogText = std::make_shared<const std::string>(
        listing.catalog.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));

    nlohmann::json rows = nlohmann::json::array({
        {{"id", 154}, {"name", "یاقوت"}, {"coins", 5}, {"sku", "consumable_coins_2000"}, {"category", "video_ad"},
         {"consumable", true}},
        {{"id", 157}, {"name", "سکه"}, {"tier", 1}, {"coins", 100}, {"price", 10.0}, {"sku", "tessaly_consumable_coin_120"},
         {"category", "coins"}, {"consumable", true}},
        {{"id", 158}, {"name", "سکه"}, {"tier", 1}, {"coins", 1100}, {"price", 100.0},
         {"sku", "tessaly_consumable_coin_1100"}, {"category", "coins"}, {"consumable", true}},
        {{"id", 159}, {"name", "سکه"}, {"tier", 1}, {"coins", 15000}, {"price", 500.0},
         {"sku", "tessaly_consumable_coin_15000"}, {"category", "coins"}, {"consumable", true}},
    });
    std::string store;
    if (ReadWhole(_root / "store.json", store)) {
        nlohmann::json extra = nlohmann::json::parse(store, nullptr, false);
        if (extra.is_array()) {
            for (std::size_t i = 0; i < extra.size(); ++i) {
                const nlohmann::json& row = extra[i];
                std::string why;
                if (!ReadsAsProduct(row, why)) {
                    Log("store: row " + std::to_string(i + 1) + " of store.json: the game cannot read its member " +
                        ForLog(why) + "; skipped");
                    continue;
                }
                // A purchase names its product by sku: a second row with a sku already offered
                // (one of the four built-in rows, say) would never be the one sold.
                const auto sku = row.find("sku");
                if (sku != row.end() && sku->is_string() &&
                    std::any_of(rows.begin(), rows.end(), [&](const nlohmann::json& r) {
                        auto other = r.find("sku");
                        return other != r.end() && *other == *sku;
                    })) {
                    Log("store: row " + std::to_string(i + 1) + " of store.json repeats the sku " +
                        ForLog(sku->get<std::string>()) + "; skipped");
                    continue;
                }
                rows.push_back(row);
            }
        } else {
            Log("store: store.json is not a JSON array; only the built-in rows are offered");
        }
    }
    listing.products = std::move(rows);
    return listing;
}

} // namespace tessaly::server
