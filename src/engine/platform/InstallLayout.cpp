#include "engine/platform/InstallLayout.h"

#include <SDL.h>

#include <cstdlib>

namespace engine {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::filesystem::path InstallLayout::ProgramDirectory() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path found;
        if (char* base = SDL_GetBasePath()) {
            found = std::filesystem::path(base).lexically_normal();
            SDL_free(base);
        }
        return found;
    }();
    return dir;
}

std::filesystem::path InstallLayout::FindAssetsDirectory(const std::filesystem::path& programDirectory,
                                                         const std::string& assetsVariable,
                                                         const std::string& binaryVariable) {
    namespace fs = std::filesystem;
    if (!assetsVariable.empty()) return assetsVariable;
    std::error_code ec;
    if (!programDirectory.empty()) {
        const fs::path prefix = programDirectory / "..";
        for (const fs::path& dir : {prefix / SHARE_FOLDER / "assets", prefix / "assets"})
            if (fs::is_directory(dir, ec)) return dir.lexically_normal();
    }
    if (!binaryVariable.empty()) return fs::path(binaryVariable) / "assets";
    return "assets";
}

std::filesystem::path InstallLayout::AssetsDirectory() {
    return FindAssetsDirectory(ProgramDirectory(), Variable("TESSALY_ASSETS_DIR"), Variable("TESSALY_BINARY_DIR"));
}

} // namespace engine
