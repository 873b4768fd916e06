// Feeds arbitrary names to the content server's path resolution: a name resolves to a file inside
// the content folder or to nothing; ".." components, absolute paths and links that lead outside
// never get out, and nothing crashes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "ServerFixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    using tessaly::fuzz::Check;
    tessaly::fuzz::ServerFixture& server = tessaly::fuzz::ServerFixture::Shared();
    static const fs::path root = fs::canonical(server.root);
    const std::optional<fs::path> file = server.content->Resolve(std::string(tessaly::fuzz::Text(data, size)));
    if (!file) return 0;
    std::error_code ec;
    const fs::path real = fs::canonical(*file, ec);
    Check(!ec && fs::is_regular_file(real));
    auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    Check(rootEnd == root.end() && fileAt != real.end());
    return 0;
}
