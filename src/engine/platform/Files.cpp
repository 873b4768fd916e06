#include "engine/platform/Files.h"

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/platform/Log.h"

namespace engine {
namespace {
std::filesystem::path gDataPath;
}

const std::filesystem::path& Files::PersistentDataPath() {
    if (gDataPath.empty()) {
        if (const char* env = std::getenv("TESSALY_DATA_DIR"); env && *env) {
            gDataPath = env;
        } else if (char* pref = SDL_GetPrefPath("Tessaly", "Tessaly")) {
            gDataPath = pref;
            SDL_free(pref);
        } else {
            gDataPath = std::filesystem::current_path() / "tessaly-data";
        }
        CreateDirectories(gDataPath);
    }
    return gDataPath;
}

void Files::SetPersistentDataPath(const std::filesystem::path& path) {
    gDataPath = path;
    CreateDirectories(gDataPath);
}

bool Files::CreateDirectories(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) Log::Error("cannot create folder " + dir.string() + ": " + ec.message());
    return !ec;
}

bool Files::Exists(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec);
}

std::optional<std::string> Files::ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Files::WriteAll(const std::filesystem::path& file, std::string_view bytes) {
    // Finished by the platform work (atomic replace); see the header for the contract.
    if (file.has_parent_path()) CreateDirectories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace engine
