#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// A small PNG writer and reader for screenshots: 8-bit RGBA, scanlines without filters, deflated
// with zlib. The reader reads what the writer writes (8-bit RGBA, filter type 0), for tests and
// tools.
struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;   // row 0 at the top
};

std::string EncodePng(const PngImage& image);
bool WritePng(const std::filesystem::path& file, const PngImage& image);
std::optional<PngImage> DecodePng(const std::string& bytes);

unsigned Crc32(const unsigned char* data, size_t size, unsigned crc = 0);

} // namespace engine
