#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

typedef struct _TTF_Font TTF_Font;
struct hb_font_t;

namespace engine {

// A font loaded by resource path ("Font/binama"). Sizes are opened on first use and kept.
// Main thread only.
class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& resourcePath() const { return _resourcePath; }
    const std::filesystem::path& file() const { return _file; }
    // The SDL_ttf font at this pixel size; null when the file cannot be opened.
    TTF_Font* AtPixelSize(int pixels);
    // HarfBuzz's view of the same face at this pixel size (shaping for layout).
    hb_font_t* ShaperAt(int pixels);

private:
    friend class Fonts;
    Font(std::string resourcePath, std::filesystem::path file);
    std::string _resourcePath;
    std::filesystem::path _file;
    std::map<int, TTF_Font*> _sizes;
    struct Shaper;
    std::unique_ptr<Shaper> _shaper;
};

// The fonts of the game's assets by resource path: "Font/berlin_sans_fb_demi_bold" (Latin),
// "Font/binama" and "Font/B Homa_0" (Persian). A path names <assets>/<path>.ttf.
class Fonts {
public:
    // The font for a resource path, loaded once; null (and a log line) when no such file exists.
    static Font* Load(std::string_view resourcePath);
    // The Latin display font, used by labels that have no font set.
    static Font* Default();
    static constexpr const char* DEFAULT_PATH = "Font/berlin_sans_fb_demi_bold";

    // The assets folder (InstallLayout::AssetsDirectory: an installed copy's <share folder>/assets
    // or a build tree's assets, both found from the program's own folder).
    static std::filesystem::path AssetsDirectory();
    // Closes every font (shutdown, tests).
    static void Clear();

private:
    static inline std::map<std::string, std::unique_ptr<Font>, std::less<>> _fonts;
};

} // namespace engine
