#pragma once
// Whole-file reads and writes for the song tool's tests.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tessaly::songs::test {

inline std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Write(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

} // namespace tessaly::songs::test
