#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// A small PNG writer and reader for screenshots: 8-bit RGBA, zlib data in stored (uncompressed)
// deflate blocks, so no compression library is needed. The reader reads what the writer writes
// (and any PNG whose deflate blocks are stored), for tests and tools.
struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;   // row 0 at the top
};

std::string EncodePng(const PngImage& image);
bool WritePng(const std::filesystem::path& file, const PngImage& image);
std::optional<PngImage> DecodePng(const std::string& bytes);

unsigned Crc32(const unsigned char* data, size_t size, unsigned crc = 0);
unsigned Adler32(const unsigned char* data, size_t size, unsigned adler = 1);

} // namespace engine
