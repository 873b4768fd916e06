#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "engine/platform/InstallLayout.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Which folders exist under a temporary root, which variables are set, and the folder the search
// should choose (relative to the root; "" for a path given as it stands).
struct Case {
    const char* name;
    std::vector<const char*> folders;
    const char* program;          // the program's folder below the root
    const char* shareFolder;      // the installed data below the prefix; "" when the program names none
    const char* assetsVariable;   // the assets variable's value, below the root when set
    const char* binaryVariable;   // the build variable's value, below the root when set
    const char* expected;         // below the root, or "assets" as it stands
};

TEST(InstallLayoutTest, TheAssetsAreFoundFromTheProgramsOwnFolder) {
    const Case cases[] = {
        {"installed copy", {"usr/bin", "usr/share/tessaly/assets"}, "usr/bin", "share/tessaly", "", "", "usr/share/tessaly/assets"},
        {"build tree", {"build/dev/bin", "build/dev/assets"}, "build/dev/bin", "share/tessaly", "", "", "build/dev/assets"},
        // A prefix holding both layouts is an installed one: the installed data wins.
        {"both layouts", {"opt/bin", "opt/share/tessaly/assets", "opt/assets"}, "opt/bin", "share/tessaly", "", "",
         "opt/share/tessaly/assets"},
        {"variable wins", {"usr/bin", "usr/share/tessaly/assets", "mine"}, "usr/bin", "share/tessaly", "mine", "", "mine"},
        // A test program elsewhere reaches its build tree through the build variable only when
        // nothing is next to the program itself.
        {"build variable", {"elsewhere/bin", "build/dev/assets"}, "elsewhere/bin", "share/tessaly", "", "build/dev", "build/dev/assets"},
        {"program before build variable", {"usr/bin", "usr/share/tessaly/assets", "build/dev/assets"}, "usr/bin", "share/tessaly", "",
         "build/dev", "usr/share/tessaly/assets"},
        // An unpacked copy without its share folder does not borrow a neighbour's "share".
        {"share without the game's folder", {"usr/bin", "usr/share/other/assets"}, "usr/bin", "share/tessaly", "", "", "assets"},
        {"nothing found", {"usr/bin"}, "usr/bin", "share/tessaly", "", "", "assets"},
        // A program that names no share folder is never taken for an installed copy.
        {"no share folder named", {"usr/bin", "usr/share/tessaly/assets", "usr/assets"}, "usr/bin", "", "", "",
         "usr/assets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder root;
        for (const char* folder : c.folders) fs::create_directories(root / folder);
        auto under = [&](const char* rel) { return *rel ? (root / rel).string() : std::string(); };
        fs::path found = InstallLayout::FindAssetsDirectory(root / c.program, c.shareFolder, under(c.assetsVariable),
                                                            under(c.binaryVariable));
        fs::path expected = std::string(c.expected) == "assets" ? fs::path("assets") : root / c.expected;
        EXPECT_EQ(found.lexically_normal(), expected.lexically_normal());
    }
}

TEST(InstallLayoutTest, TheProgramFolderIsThisTestsOwn) {
    fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(fs::weakly_canonical(InstallLayout::ProgramDirectory()), fs::weakly_canonical(self));
}

} // namespace
} // namespace engine
