#include "engine/ui/Font.h"

#include <SDL_ttf.h>
#include <hb.h>

#include "engine/platform/InstallLayout.h"
#include "engine/platform/Log.h"

namespace engine {

struct Font::Shaper {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    std::map<int, hb_font_t*> sizes;
    ~Shaper() {
        for (auto& [size, font] : sizes) hb_font_destroy(font);
        if (face) hb_face_destroy(face);
        if (blob) hb_blob_destroy(blob);
    }
};

Font::Font(std::string resourcePath, std::filesystem::path file)
    : _resourcePath(std::move(resourcePath)), _file(std::move(file)) {}

Font::~Font() {
    for (auto& [size, font] : _sizes)
        if (font) TTF_CloseFont(font);
}

TTF_Font* Font::AtPixelSize(int pixels) {
    pixels = std::clamp(pixels, 1, 1024);
    auto it = _sizes.find(pixels);
    if (it != _sizes.end()) return it->second;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        Log::Error(std::string("Fonts cannot start: ") + TTF_GetError());
        return _sizes[pixels] = nullptr;
    }
    TTF_Font* font = TTF_OpenFont(_file.string().c_str(), pixels);
    if (!font) Log::Error("Font " + _resourcePath + " cannot be opened: " + TTF_GetError());
    else TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    return _sizes[pixels] = font;
}

hb_font_t* Font::ShaperAt(int pixels) {
    pixels = std::clamp(pixels, 1, 1024);
    if (!_shaper) {
        _shaper = std::make_unique<Shaper>();
        _shaper->blob = hb_blob_create_from_file(_file.string().c_str());
        _shaper->face = hb_face_create(_shaper->blob, 0);
    }
    auto it = _shaper->sizes.find(pixels);
    if (it != _shaper->sizes.end()) return it->second;
    hb_font_t* font = hb_font_create(_shaper->face);
    hb_font_set_scale(font, pixels * 64, pixels * 64);
    return _shaper->sizes[pixels] = font;
}

bool Font::HasGlyph(char32_t codepoint) {
    // Coverage does not depend on the size; any opened size answers.
    TTF_Font* font = _sizes.empty() ? AtPixelSize(32) : _sizes.begin()->second;
    if (!font) return false;
    return TTF_GlyphIsProvided32(font, static_cast<Uint32>(codepoint)) != 0;
}

std::filesystem::path Fonts::AssetsDirectory() { return InstallLayout::AssetsDirectory(); }

Font* Fonts::Load(std::string_view resourcePath) {
    auto it = _fonts.find(resourcePath);
    if (it != _fonts.end()) return it->second.get();
    // Resource paths are fixed names of the game's own fonts; never let one leave the folder.
    std::filesystem::path rel{std::string(resourcePath)};
    if (resourcePath.empty() || rel.is_absolute() || std::string(resourcePath).find("..") != std::string::npos) {
        Log::Error("Font path refused: " + std::string(resourcePath));
        return nullptr;
    }
    std::filesystem::path file = AssetsDirectory() / (std::string(resourcePath) + ".ttf");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        if (!_later.contains(resourcePath))
            Log::Error("Font not found: " + std::string(resourcePath) + " (" + file.string() + ")");
        _fonts.emplace(std::string(resourcePath), nullptr);   // one line, not one per glyph asked
        return nullptr;
    }
    auto font = std::unique_ptr<Font>(new Font(std::string(resourcePath), file));
    Font* raw = font.get();
    _fonts.emplace(std::string(resourcePath), std::move(font));
    return raw;
}

Font* Fonts::Default() { return Load(DEFAULT_PATH); }

void Fonts::SetFallbacks(FontFallbacks fallbacks) { _fallbacks = std::move(fallbacks); }

namespace {

bool IsArabicLetter(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}
bool IsLatinOrDigit(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 0xC0 && c <= 0x24F);
}
bool IsEmoji(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF);
}

} // namespace

Font& Fonts::ForCodepoint(Font& primary, char32_t c) {
    auto fallback = [](const std::string& path) -> Font* { return path.empty() ? nullptr : Load(path); };
    Font* chain[4] = {&primary, nullptr, nullptr, nullptr};
    if (IsArabicLetter(c)) {
        chain[1] = fallback(_fallbacks.arabic);
    } else if (IsLatinOrDigit(c)) {
        chain[0] = fallback(_fallbacks.latin);
        chain[1] = &primary;
    } else if (IsEmoji(c)) {
        chain[0] = fallback(_fallbacks.emoji);
        chain[1] = &primary;
    }
    chain[2] = fallback(_fallbacks.wide);
    for (Font* font : chain)
        if (font && font->HasGlyph(c)) return *font;
    return primary;
}

void Fonts::Clear() { _fonts.clear(); }

void Fonts::ExpectLater(std::vector<std::string> resourcePaths) {
    for (auto& path : resourcePaths) _later.insert(std::move(path));
}

void Fonts::ForgetMissing() {
    _later.clear();
    std::erase_if(_fonts, [](const auto& entry) { return entry.second == nullptr; });
    ++_revision;
}

} // namespace engine
