/*
 * Makes a uniquely named directory on construction, hands out its path, and deletes it with
 * everything inside on destruction.
 */
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

namespace engine::testing {

// A fresh folder under the system's temporary folder, removed again with the fixture.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-platform-XXXXXX").string();
        // mkdtemp fills in the X's inside the buffer itself; on failure _path stays empty and the
        // destructor skips removal.
        if (::mkdtemp(pattern.data())) _path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!_path.empty()) std::filesystem::remove_all(_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return _path; }
    std::filesystem::path operator/(const std::string& name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

} // namespace engine::testing
