#include "engine/render/Png.h"

#include <array>
#include <cstring>
#include <fstream>

#include <zlib.h>

#include "engine/platform/Files.h"

namespace engine {

unsigned Crc32(const unsigned char* data, size_t size, unsigned crc) {
    static const std::array<unsigned, 256> table = [] {
        std::array<unsigned, 256> t{};
        for (unsigned n = 0; n < 256; ++n) {
            unsigned c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace {

void Put32(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

unsigned Get32(const unsigned char* p) {
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
}

void Chunk(std::string& out, const char type[5], const std::string& data) {
    Put32(out, static_cast<unsigned>(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    Put32(out, Crc32(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

} // namespace

std::string EncodePng(const PngImage& image) {
    const int w = image.width, h = image.height;
    if (w <= 0 || h <= 0 || image.rgba.size() != static_cast<size_t>(w) * h * 4) return {};
    // Scanlines with filter type 0 (none).
    const size_t row = static_cast<size_t>(w) * 4 + 1;
    std::string raw(row * h, '\0');
    for (int y = 0; y < h; ++y) std::memcpy(&raw[y * row + 1], &image.rgba[static_cast<size_t>(y) * w * 4], row - 1);

    // The zlib stream of the scanlines (pictures drawn in code are mostly flat colour: they
    // shrink by far more than ten times).
    uLongf packed = compressBound(static_cast<uLong>(raw.size()));
    std::string z(packed, '\0');
    if (compress2(reinterpret_cast<Bytef*>(z.data()), &packed, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 6) != Z_OK)
        return {};
    z.resize(packed);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    Put32(ihdr, static_cast<unsigned>(w));
    Put32(ihdr, static_cast<unsigned>(h));
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);   // 8 bits, RGBA, deflate, filter 0, no interlace
    Chunk(out, "IHDR", ihdr);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", "");
    return out;
}

bool WritePng(const std::filesystem::path& file, const PngImage& image) {
    std::string bytes = EncodePng(image);
    if (bytes.empty()) return false;
    return Files::WriteAll(file, bytes);
}

std::optional<PngImage> DecodePng(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 8 || std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) != 0) return std::nullopt;
    PngImage image;
    std::string z;
    size_t pos = 8;
    while (pos + 12 <= bytes.size()) {
        unsigned len = Get32(p + pos);
        if (pos + 12 + len > bytes.size()) return std::nullopt;
        std::string type(bytes, pos + 4, 4);
        const unsigned char* data = p + pos + 8;
        if (Crc32(p + pos + 4, len + 4) != Get32(data + len)) return std::nullopt;
        if (type == "IHDR") {
            if (len != 13 || data[8] != 8 || data[9] != 6 || data[12] != 0) return std::nullopt;
            image.width = static_cast<int>(Get32(data));
            image.height = static_cast<int>(Get32(data + 4));
        } else if (type == "IDAT") {
            z.append(reinterpret_cast<const char*>(data), len);
        } else if (type == "IEND") {
            break;
        }
        pos += 12 + len;
    }
    if (image.width <= 0 || image.height <= 0 || image.width > 16384 || image.height > 16384 || z.size() < 6)
        return std::nullopt;
    const size_t row = static_cast<size_t>(image.width) * 4 + 1;
    std::string raw(row * image.height, '\0');
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(z.data()),
                   static_cast<uLong>(z.size())) != Z_OK ||
        size != raw.size())
        return std::nullopt;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        if (raw[y * row] != 0) return std::nullopt;   // only filter type 0
        std::memcpy(&image.rgba[static_cast<size_t>(y) * image.width * 4], &raw[y * row + 1], row - 1);
    }
    return image;
}

} // namespace engine
