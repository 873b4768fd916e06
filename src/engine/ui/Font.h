#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
    // Whether the face has a glyph of its own for `codepoint` (not the missing-glyph box).
    bool HasGlyph(char32_t codepoint);

private:
    friend class Fonts;
    Font(std::string resourcePath, std::filesystem::path file);
    std::string _resourcePath;
    std::filesystem::path _file;
    std::map<int, TTF_Font*> _sizes;
    struct Shaper;
    std::unique_ptr<Shaper> _shaper;
};

// The fonts a glyph comes from when a label's own font lacks it, by the glyph's kind: Arabic
// script from the Persian text font; Latin letters and Western digits from the Latin display
// font (ahead of the label's font, whose own Latin letters may not match the rounded UI);
// emoji from the colour emoji font; anything else from the wide-coverage font last. An empty
// path leaves that step out.
struct FontFallbacks {
    std::string arabic = "Font/binama";
    std::string latin = "Font/berlin_sans_fb_demi_bold";
    std::string emoji = "Font/emoji";
    std::string wide = "Font/wide";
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

    // The fonts a glyph comes from when a label's own font lacks it (FontFallbacks).
    static void SetFallbacks(FontFallbacks fallbacks);
    // The font that draws `codepoint` in a label of `primary`: the first of the chain for the
    // glyph's kind that has it, or `primary` (its missing-glyph box) when none does.
    static Font& ForCodepoint(Font& primary, char32_t codepoint);

    // The assets folder (InstallLayout::AssetsDirectory: an installed copy's <share folder>/assets
    // or a build tree's assets, both found from the program's own folder).
    static std::filesystem::path AssetsDirectory();
    // Closes every font (shutdown, tests).
    static void Clear();
    // Fonts that come after the start (the browser fetches the large fallback fonts once the first
    // frame shows): missing until then without an error, as each label drawn before asks for them.
    static void ExpectLater(std::vector<std::string> resourcePaths);
    // Looks again for the fonts that were missing when asked for (a font file that came after the
    // start), and makes the labels lay their text out again. A font expected later and still
    // missing now is an error from here on.
    static void ForgetMissing();
    // Changes whenever ForgetMissing ran: text laid out before it may have drawn missing glyphs.
    static unsigned Revision() { return _revision; }

private:
    static inline std::map<std::string, std::unique_ptr<Font>, std::less<>> _fonts;
    static inline FontFallbacks _fallbacks;
    static inline std::set<std::string, std::less<>> _later;
    static inline unsigned _revision = 0;
};

} // namespace engine
