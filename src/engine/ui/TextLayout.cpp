#include "engine/ui/TextLayout.h"

#include <SDL_ttf.h>
#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "engine/ui/Font.h"

namespace engine {

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        bool ok = extra >= 0 && i + extra < s.size();
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {   // a broken byte shows as the replacement character
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u32string TextLine::VisualCodepoints() const {
    std::u32string out;
    for (auto& run : runs) {
        int last = -1;
        for (auto& g : run.glyphs) {
            if (g.logicalIndex == last) continue;
            last = g.logicalIndex;
            out.push_back(g.codepoint);
        }
    }
    return out;
}

namespace {

bool IsArabicScript(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}
bool IsLatinLetter(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F);
}

const char* ScriptOf(std::u32string_view text, bool rtl) {
    for (char32_t c : text)
        if (IsArabicScript(c)) return "Arab";
    for (char32_t c : text)
        if (IsLatinLetter(c)) return "Latn";
    return rtl ? "Arab" : "Latn";
}

struct LevelRun {
    int start;
    int end;
    int level;
};

// A character that takes the font of the one before it when that font has it: spaces,
// punctuation and the joiners and selectors that belong to the glyph before them.
bool FollowsNeighbour(char32_t c) {
    if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF)) return true;
    return c < 0x80 ? !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                    : (c >= 0x2000 && c <= 0x206F) || c == 0x00A0 || c == 0x060C || c == 0x061B || c == 0x061F;
}

// Shapes one run with HarfBuzz (for the glyph order) and measures it with SDL_ttf, which draws it
// with the same direction and script. `lineFont` sets the size a fixed-size font is scaled to.
TextRun ShapeRun(Font& font, Font& lineFont, int px, const std::u32string& line, int start, int end, bool rtl) {
    TextRun run;
    std::u32string_view text(line.data() + start, end - start);
    run.utf8 = EncodeUtf8(text);
    run.font = &font;
    run.rightToLeft = rtl;
    run.script = ScriptOf(text, rtl);
    if (hb_font_t* hb = font.ShaperAt(px)) {
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(line.data()), static_cast<int>(line.size()), start,
                            end - start);
        hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, hb_script_from_string(run.script, -1));
        hb_buffer_set_language(buf, hb_language_from_string(rtl ? "fa" : "en", -1));
        hb_shape(hb, buf, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        for (unsigned i = 0; i < count; ++i) {
            int index = static_cast<int>(info[i].cluster);
            run.glyphs.push_back({info[i].codepoint, index >= 0 && index < static_cast<int>(line.size()) ? line[index] : 0,
                                  index});
        }
        hb_buffer_destroy(buf);
    }
    if (TTF_Font* f = font.AtPixelSize(px)) {
        TTF_SetFontDirection(f, rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
        TTF_SetFontScriptName(f, run.script);
        // A font of fixed sizes only (colour emoji) opens at its own size whatever was asked:
        // drawn scaled to the line's height.
        TTF_Font* lf = lineFont.AtPixelSize(px);
        const int height = TTF_FontHeight(f), lineHeight = lf ? TTF_FontHeight(lf) : height;
        if (&font != &lineFont && height > lineHeight * 5 / 4 && height > 0)
            run.scale = static_cast<float>(lineHeight) / static_cast<float>(height);
        run.ascent = static_cast<int>(std::lround(TTF_FontAscent(f) * run.scale));
        int w = 0, h = 0;
        if (TTF_SizeUTF8(f, run.utf8.c_str(), &w, &h) == 0) run.width = static_cast<int>(std::lround(w * run.scale));
    }
    return run;
}

// The level run [start, end) cut where the font of its glyphs changes, in visual order.
void AddFontRuns(Font& lineFont, int px, const std::u32string& line, int start, int end, bool rtl,
                 std::vector<TextRun>& out) {
    std::vector<TextRun> runs;
    Font* current = nullptr;
    int from = start;
    for (int i = start; i < end; ++i) {
        const char32_t c = line[i];
        // Direction marks, embeddings and isolates order the line and are not drawn.
        if (c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            if (current && from < i) runs.push_back(ShapeRun(*current, lineFont, px, line, from, i, rtl));
            from = i + 1;
            continue;
        }
        Font* font = current && FollowsNeighbour(c) && current->HasGlyph(c) ? current
                     : c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)     ? (current ? current : &lineFont)
                                                                        : &Fonts::ForCodepoint(lineFont, c);
        if (current && font != current) {
            if (from < i) runs.push_back(ShapeRun(*current, lineFont, px, line, from, i, rtl));
            from = i;
        }
        current = font;
    }
    if (current && from < end) runs.push_back(ShapeRun(*current, lineFont, px, line, from, end, rtl));
    if (rtl) std::reverse(runs.begin(), runs.end());
    for (auto& run : runs) out.push_back(std::move(run));
}

TextLine LayoutLine(Font& font, int px, std::u32string logical, bool bidi, ParagraphDirection direction) {
    TextLine line;
    line.logical = std::move(logical);
    const int n = static_cast<int>(line.logical.size());
    if (n == 0) return line;

    std::vector<LevelRun> runs;
    if (!bidi) {
        runs.push_back({0, n, 0});
    } else {
        std::vector<FriBidiChar> chars(line.logical.begin(), line.logical.end());
        std::vector<FriBidiCharType> types(n);
        std::vector<FriBidiBracketType> brackets(n);
        std::vector<FriBidiLevel> levels(n);
        fribidi_get_bidi_types(chars.data(), n, types.data());
        fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
        FriBidiParType base = direction == ParagraphDirection::RightToLeft   ? FRIBIDI_PAR_RTL
                              : direction == ParagraphDirection::LeftToRight ? FRIBIDI_PAR_LTR
                                                                             : FRIBIDI_PAR_ON;
        if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0)
            std::fill(levels.begin(), levels.end(), 0);
        line.rightToLeft = FRIBIDI_IS_RTL(base);
        // Trailing white space takes the line's own level (rule L1), so it stays at the line's end.
        for (int i = n - 1; i >= 0 && (line.logical[i] == ' ' || line.logical[i] == '\t'); --i)
            levels[i] = line.rightToLeft ? 1 : 0;
        for (int i = 0; i < n;) {
            int j = i;
            while (j < n && levels[j] == levels[i]) ++j;
            runs.push_back({i, j, levels[i]});
            i = j;
        }
        // Rule L2: from the highest level down to the lowest odd one, reverse every stretch of
        // runs at that level or higher.
        int maxLevel = 0, minOdd = 255;
        for (auto& r : runs) {
            maxLevel = std::max(maxLevel, r.level);
            if (r.level % 2) minOdd = std::min(minOdd, r.level);
        }
        for (int level = maxLevel; level >= minOdd && level > 0; --level) {
            for (size_t i = 0; i < runs.size();) {
                if (runs[i].level < level) {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < runs.size() && runs[j].level >= level) ++j;
                std::reverse(runs.begin() + i, runs.begin() + j);
                i = j;
            }
        }
    }
    for (auto& r : runs) AddFontRuns(font, px, line.logical, r.start, r.end, r.level % 2 == 1, line.runs);
    int x = 0;
    for (auto& run : line.runs) {
        run.x = x;
        x += run.width;
    }
    line.width = x;
    return line;
}

std::u32string Trim(std::u32string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

} // namespace

TextLayoutResult LayoutText(Font& font, int pixelSize, std::string_view utf8, int maxWidth, bool bidi,
                            ParagraphDirection direction) {
    TextLayoutResult result;
    TTF_Font* f = font.AtPixelSize(pixelSize);
    if (!f) return result;
    result.lineHeight = TTF_FontLineSkip(f);
    result.ascent = TTF_FontAscent(f);

    std::u32string all = DecodeUtf8(utf8);
    std::vector<std::u32string> paragraphs{{}};
    for (char32_t c : all) {
        if (c == '\n') paragraphs.emplace_back();
        else if (c != '\r') paragraphs.back().push_back(c);
    }
    for (auto& paragraph : paragraphs) {
        if (maxWidth <= 0) {
            result.lines.push_back(LayoutLine(font, pixelSize, paragraph, bidi, direction));
            continue;
        }
        // Greedy wrapping at spaces, in reading order, measured on the laid-out line.
        std::vector<std::u32string> words;
        std::u32string word;
        for (char32_t c : paragraph) {
            word.push_back(c);
            if (c == ' ') {
                words.push_back(word);
                word.clear();
            }
        }
        if (!word.empty() || words.empty()) words.push_back(word);
        std::u32string current;
        TextLine laid;
        for (auto& w : words) {
            std::u32string candidate = current + w;
            TextLine trial = LayoutLine(font, pixelSize, Trim(candidate), bidi, direction);
            if (!current.empty() && trial.width > maxWidth) {
                result.lines.push_back(std::move(laid));
                current = w;
                laid = LayoutLine(font, pixelSize, Trim(current), bidi, direction);
            } else {
                current = std::move(candidate);
                laid = std::move(trial);
            }
        }
        result.lines.push_back(std::move(laid));
    }
    for (auto& line : result.lines) result.width = std::max(result.width, line.width);
    result.height = result.lineHeight * static_cast<int>(result.lines.size());
    return result;
}

} // namespace engine
