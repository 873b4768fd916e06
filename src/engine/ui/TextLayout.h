#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Font;

// One shaped glyph: the glyph id in the font and the codepoint (and its index in the line's
// logical text) of the cluster it was made from.
struct LaidGlyph {
    unsigned glyph = 0;
    char32_t codepoint = 0;
    int logicalIndex = 0;
};

// A stretch of a line in one direction and one font, shaped on its own.
struct TextRun {
    std::string utf8;               // logical order
    Font* font = nullptr;           // the label's font, or the fallback that has these glyphs
    float scale = 1;                // drawn at this share of the font's size (fixed-size emoji)
    int ascent = 0;                 // pixels from the run's top to its baseline, scaled
    bool rightToLeft = false;
    const char* script = "Latn";    // ISO 15924 tag given to the shaper
    int x = 0;                      // left edge in the line, pixels
    int width = 0;                  // pixels
    std::vector<LaidGlyph> glyphs;  // visual order, left to right
};

struct TextLine {
    std::u32string logical;         // the line's codepoints in reading order
    std::vector<TextRun> runs;      // visual order, left to right
    int width = 0;
    bool rightToLeft = false;       // the line's base direction

    // The codepoints of the laid-out glyphs from left to right (one per glyph cluster).
    std::u32string VisualCodepoints() const;
};

// The base direction of a bidirectional paragraph: from its first strong letter, or given.
enum class ParagraphDirection { Auto, LeftToRight, RightToLeft };

struct TextLayoutResult {
    std::vector<TextLine> lines;
    int lineHeight = 0;             // pixels from one baseline to the next
    int ascent = 0;                 // pixels from a line's top to its baseline
    int width = 0;                  // widest line
    int height = 0;
};

// Lays text out at a pixel size: splits it into lines at '\n' and, when maxWidth > 0, wraps at
// spaces so that no line is wider (a single word wider than maxWidth gets its own line).
// With `bidi` each line is ordered with the Unicode bidirectional algorithm (FriBidi; the base
// direction is that of the line's first strong letter, so Persian reads right to left and
// English left to right), and every directional run is shaped separately (HarfBuzz through
// SDL_ttf), which keeps numbers left to right inside Persian sentences. Without `bidi` every
// line is one left-to-right run. A glyph the font lacks comes from the font that
// Fonts::ForCodepoint gives (each stretch of one font is a run of its own). `direction` other than Auto fixes the base direction of every
// bidirectional line instead (a right-to-left paragraph puts leading punctuation of an English
// text at its end: "... Downloading" reads "Downloading ...").
TextLayoutResult LayoutText(Font& font, int pixelSize, std::string_view utf8, int maxWidth, bool bidi,
                            ParagraphDirection direction = ParagraphDirection::Auto);

// UTF-8 helpers shared by the text widgets.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

} // namespace engine
