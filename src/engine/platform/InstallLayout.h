#pragma once
#include <filesystem>
#include <string>

namespace engine {

// Where the program's read-only data lives, found from the running program itself so that no
// build folder is compiled in. Two layouts put the data at the same place relative to the program:
//
//   installed   <prefix>/games/tessaly        <prefix>/share/tessaly/assets/Font/...
//   build tree  build/<preset>/bin/tessaly    build/<preset>/assets/Font/...
//
// Safe from any thread.
class InstallLayout {
public:
    // The folder of the running program (SDL reads /proc/self/exe); empty when it cannot be told.
    static std::filesystem::path ProgramDirectory();

    // The game's assets folder: TESSALY_ASSETS_DIR when set; else the first folder that exists of
    // <program>/../share/tessaly/assets (an installed copy) and <program>/../assets (a build tree);
    // else $TESSALY_BINARY_DIR/assets (a test program run from elsewhere); else "assets".
    static std::filesystem::path AssetsDirectory();

    // The search behind AssetsDirectory, with the program folder and both variables given.
    static std::filesystem::path FindAssetsDirectory(const std::filesystem::path& programDirectory,
                                                     const std::string& assetsVariable,
                                                     const std::string& binaryVariable);

    // Installed data below <prefix>/share, next to the program's <prefix>/games or <prefix>/bin.
    static constexpr const char* SHARE_FOLDER = "share/tessaly";
};

} // namespace engine
