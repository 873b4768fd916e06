#include "server/WebSite.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace tessaly::server {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) return "";
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// Types worth compressing: text and the game's code; pictures and sound are compressed already.
bool Compressible(const std::string& type) {
    return type.rfind("text/", 0) == 0 || type.find("javascript") != std::string::npos ||
           type.find("json") != std::string::npos || type == "application/wasm" || type == "image/svg+xml" ||
           type == "application/octet-stream" || type == "application/manifest+json";
}

} // namespace

std::string Gzip(const std::string& bytes) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

std::optional<std::string> Gunzip(const std::string& bytes) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
    std::string out;
    char buffer[1 << 16];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

std::string WebSite::TypeOf(const std::string& name) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},   {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},           {".data", "application/octet-stream"},
        {".json", "application/json"},           {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},               {".png", "image/png"},
        {".css", "text/css; charset=utf-8"},     {".txt", "text/plain; charset=utf-8"},
        {".ttf", "font/ttf"},                    {".mp3", "audio/mpeg"},
    };
    auto dot = name.rfind('.');
    auto it = dot == std::string::npos ? types.end() : types.find(Lower(name.substr(dot)));
    return it == types.end() ? "application/octet-stream" : it->second;
}

bool WebSite::TakesGzip(const std::string& acceptEncoding) {
    // "gzip" as a coding of its own, unless given q=0.
    std::stringstream list(Lower(acceptEncoding));
    std::string item;
    while (std::getline(list, item, ',')) {
        static const std::regex gzip(R"(\s*gzip\s*(;\s*q\s*=\s*([0-9.]+))?\s*)");
        std::smatch m;
        if (std::regex_match(item, m, gzip)) return !m[2].matched || std::atof(m[2].str().c_str()) > 0;
    }
    return false;
}

WebSite::WebSite(std::filesystem::path root)
    : _root(std::move(root)), _preparing([this](std::stop_token stop) { Prepare(stop); }) {}

bool WebSite::IsPacked(const std::string& name) {
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
}

void WebSite::Prepare(std::stop_token stop) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(_root, ec)) {
        if (stop.stop_requested()) return;
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.' && !IsPacked(name) && entry.is_regular_file(ec)) Load(name);
    }
}

std::shared_ptr<const WebSite::File> WebSite::Load(const std::string& name) {
    std::filesystem::path file = _root / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    auto modified = std::filesystem::last_write_time(file, ec);
    if (ec) return nullptr;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) return nullptr;
    {
        std::lock_guard lock(_mutex);
        auto it = _files.find(name);
        if (it != _files.end() && it->second->modified == modified && it->second->size == size) return it->second;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    auto loaded = std::make_shared<File>();
    loaded->modified = modified;
    loaded->size = size;
    loaded->plain.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return nullptr;
    if (Compressible(TypeOf(name))) {
        // The build's own compressed copy (<name>.gz) when it holds these very bytes: no wait for
        // compressing them here. Otherwise compressed now.
        std::string packed;
        std::ifstream built(_root / (name + ".gz"), std::ios::binary);
        if (built) {
            packed.assign(std::istreambuf_iterator<char>(built), std::istreambuf_iterator<char>());
            auto unpacked = Gunzip(packed);
            if (!unpacked || *unpacked != loaded->plain) packed.clear();
        }
        if (packed.empty()) packed = Gzip(loaded->plain);
        if (!packed.empty() && packed.size() < loaded->plain.size()) loaded->gzip = std::move(packed);
    }
    loaded->etag = "\"" + Md5Hex(loaded->plain) + "\"";
    std::lock_guard lock(_mutex);
    _files[name] = loaded;
    return loaded;
}

std::optional<WebSite::Answer> WebSite::Get(const std::string& path, const std::string& acceptEncoding,
                                            const std::string& ifNoneMatch) {
    // Only names of the top folder: no folders, no hidden files, nothing outside it.
    static const std::regex name(R"(/([A-Za-z0-9_-][A-Za-z0-9_.-]{0,99}))");
    std::string file;
    std::smatch m;
    if (path == "/") file = "index.html";
    else if (std::regex_match(path, m, name) && !IsPacked(m[1].str())) file = m[1].str();
    else return std::nullopt;
    auto loaded = Load(file);
    if (!loaded) return std::nullopt;
    Answer answer;
    answer.type = TypeOf(file);
    answer.headers = std::string(ISOLATION) + "Cache-Control: no-cache\r\nETag: " + loaded->etag + "\r\n";
    if (!loaded->gzip.empty()) answer.headers += "Vary: Accept-Encoding\r\n";
    // The service worker's script is allowed to control the whole site.
    if (file == "sw.js") answer.headers += "Service-Worker-Allowed: /\r\n";
    if (!ifNoneMatch.empty() && ifNoneMatch.find(loaded->etag) != std::string::npos) {
        answer.status = 304;
        return answer;
    }
    if (!loaded->gzip.empty() && TakesGzip(acceptEncoding)) {
        answer.body = loaded->gzip;
        answer.headers += "Content-Encoding: gzip\r\n";
    } else {
        answer.body = loaded->plain;
    }
    return answer;
}

} // namespace tessaly::server
