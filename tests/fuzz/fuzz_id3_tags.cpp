// Feeds arbitrary bytes to the ID3 tag reader an imported MP3's title and artist come from: it
// never reads past the bytes it is given, and what it returns is UTF-8 whatever the tag holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "tools/import/Id3Tags.h"

namespace {

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tessaly::fuzz::Check;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const tessaly::songs::Id3Tags tags = tessaly::songs::ReadId3Tags(bytes);
    Check(ValidUtf8(tags.title) && ValidUtf8(tags.artist));
    const std::string clean = tessaly::songs::CleanUtf8(bytes);
    Check(ValidUtf8(clean) && clean.size() == size);
    Check(tags.title.size() <= 4 * size && tags.artist.size() <= 4 * size);
    return 0;
}
