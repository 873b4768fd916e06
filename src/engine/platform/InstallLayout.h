#pragma once
#include <filesystem>
#include <string>

namespace engine {

// Where the program's read-only data lives, found from the running program itself so that no
// build folder is compiled in. Two layouts put the data at the same place relative to the program:
//
//   installed   <prefix>/games/<program>      <prefix>/<share folder>/assets/Font/...
//   build tree  build/<preset>/bin/<program>  build/<preset>/assets/Font/...
//
// The share folder ("share/<name>") and the variables come from the host options (HostOptions).
//
// Safe from any thread.
class InstallLayout {
public:
    // The folder of the running program (SDL reads /proc/self/exe); empty when it cannot be told.
    static std::filesystem::path ProgramDirectory();

    // The program's assets folder: the folder the assets variable names when set; else the first
    // folder that exists of <program>/../<share folder>/assets (an installed copy, when a share
    // folder is given) and <program>/../assets (a build tree); else <build variable>/assets (a
    // test program run from elsewhere); else "assets".
    static std::filesystem::path AssetsDirectory();

    // The search behind AssetsDirectory, with the program folder, the share folder (below the
    // prefix; empty: no installed copy is looked for) and the values of both variables given.
    static std::filesystem::path FindAssetsDirectory(const std::filesystem::path& programDirectory,
                                                     const std::string& shareFolder,
                                                     const std::string& assetsVariable,
                                                     const std::string& binaryVariable);
};

} // namespace engine
