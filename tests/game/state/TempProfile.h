#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/platform/Files.h"
#include "engine/platform/Prefs.h"

namespace tessaly {

// A fresh data folder and preference store for one test: TESSALY_DATA_DIR points at a new
// temporary folder, the store is opened there, and both are removed with the fixture.
class TempProfile {
public:
    TempProfile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-profile-XXXXXX").string();
        if (::mkdtemp(pattern.data())) _path = pattern;
        ::setenv("TESSALY_DATA_DIR", _path.c_str(), 1);
        engine::Files::SetPersistentDataPath(_path);
        engine::Prefs::Open(_path / "prefs.sqlite");
    }
    ~TempProfile() {
        engine::Prefs::Close();
        std::error_code ec;
        if (!_path.empty()) std::filesystem::remove_all(_path, ec);
    }
    TempProfile(const TempProfile&) = delete;
    TempProfile& operator=(const TempProfile&) = delete;

    const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

} // namespace tessaly
