#include "engine/platform/InstallLayout.h"

#include <SDL.h>

#include "engine/platform/HostOptions.h"

namespace engine {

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
                                                         const std::string& shareFolder,
                                                         const std::string& assetsVariable,
                                                         const std::string& binaryVariable) {
    namespace fs = std::filesystem;
    if (!assetsVariable.empty()) return assetsVariable;
    std::error_code ec;
    if (!programDirectory.empty()) {
        const fs::path prefix = programDirectory / "..";
        if (!shareFolder.empty() && fs::is_directory(prefix / shareFolder / "assets", ec))
            return (prefix / shareFolder / "assets").lexically_normal();
        if (fs::is_directory(prefix / "assets", ec)) return (prefix / "assets").lexically_normal();
    }
    if (!binaryVariable.empty()) return fs::path(binaryVariable) / "assets";
    return "assets";
}

std::filesystem::path InstallLayout::AssetsDirectory() {
    const HostOptions options = HostOptions::Get();
    return FindAssetsDirectory(ProgramDirectory(), options.shareFolder, HostOptions::Variable(options.assetsDirVariable),
                               HostOptions::Variable(options.buildDirVariable));
}

} // namespace engine
