#include "engine/ui/Label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>

#include "engine/core/Node.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Font.h"
#include "engine/ui/TextLayout.h"

namespace engine {

// The rasterized text of a label, valid for the key it was made with.
struct Label::Cache {
    std::string text;
    Font* font = nullptr;
    int pixelSize = 0;
    int wrapWidth = 0;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bidi = false;
    ParagraphDirection direction = ParagraphDirection::Auto;
    unsigned generation = 0;
    unsigned fontsRevision = 0;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    ~Cache() {
        if (texture) Renderer::DestroyTexture(generation, texture);
    }
};

Label::Label() { raycastTarget = false; }

Label::Label(std::string text, float size, Color c) : Label() {
    _text = std::move(text);
    fontSize = size;
    color = c;
}

void Label::SetFont(std::string_view resourcePath) { _font = Fonts::Load(resourcePath); }

namespace {
int HorizontalSlot(TextAnchor a) { return static_cast<int>(a) % 3; }   // 0 left, 1 centre, 2 right
int VerticalSlot(TextAnchor a) { return static_cast<int>(a) / 3; }     // 0 upper, 1 middle, 2 lower
} // namespace

TextLayoutResult Label::Layout(float pixelsPerUnit) const {
    Font* f = _font ? _font : Fonts::Default();
    if (!f) return {};
    int px = std::max(1, static_cast<int>(std::lround(fontSize * pixelsPerUnit)));
    int wrapPx = 0;
    if (wrap && _node) wrapPx = static_cast<int>(std::floor(_node->rect.RectSize().x * pixelsPerUnit));
    return LayoutText(*f, px, _text, wrapPx, bidi(), paragraphDirection);
}

Vec2 Label::PreferredSize() const {
    auto layout = Layout(1);
    return {static_cast<float>(layout.width), static_cast<float>(layout.height)};
}

void Label::Draw(Renderer& renderer, const DrawState& state) {
    if (_text.empty()) return;
    const Color c = EffectiveColor(state.alpha);
    if (c.a <= 0.002f) return;
    const float scale = renderer.scaler().scale;
    Font* f = _font ? _font : Fonts::Default();
    if (!f) return;
    const int px = std::max(1, static_cast<int>(std::lround(fontSize * scale)));
    const int wrapPx = wrap ? static_cast<int>(std::floor(state.rect.Size().x * scale)) : 0;

    const bool fresh = _cache && _cache->text == _text && _cache->font == f && _cache->pixelSize == px &&
                       _cache->wrapWidth == wrapPx && _cache->alignment == alignment && _cache->bidi == bidi() &&
                       _cache->direction == paragraphDirection &&
                       _cache->generation == renderer.generation() && _cache->fontsRevision == Fonts::Revision();
    if (!fresh) {
        auto cache = std::make_shared<Cache>();
        cache->text = _text;
        cache->font = f;
        cache->pixelSize = px;
        cache->wrapWidth = wrapPx;
        cache->alignment = alignment;
        cache->bidi = bidi();
        cache->direction = paragraphDirection;
        cache->generation = renderer.generation();
        cache->fontsRevision = Fonts::Revision();
        TextLayoutResult layout = LayoutText(*f, px, _text, wrapPx, bidi(), paragraphDirection);
        TTF_Font* ttf = f->AtPixelSize(px);
        if (ttf && layout.width > 0 && layout.height > 0) {
            SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, layout.width, layout.height, 32, SDL_PIXELFORMAT_ARGB8888);
            if (target) {
                // White with no alpha under the glyphs, so blending keeps their edges white.
                SDL_FillRect(target, nullptr, SDL_MapRGBA(target->format, 255, 255, 255, 0));
                int y = 0;
                for (auto& line : layout.lines) {
                    int slot = HorizontalSlot(alignment);
                    int lineX = slot == 0 ? 0 : slot == 1 ? (layout.width - line.width) / 2 : layout.width - line.width;
                    for (auto& run : line.runs) {
                        TTF_Font* runTtf = run.font ? run.font->AtPixelSize(px) : ttf;
                        if (run.utf8.empty() || !runTtf) continue;
                        TTF_SetFontDirection(runTtf, run.rightToLeft ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
                        TTF_SetFontScriptName(runTtf, run.script);
                        SDL_Surface* glyphs = TTF_RenderUTF8_Blended(runTtf, run.utf8.c_str(), SDL_Color{255, 255, 255, 255});
                        if (!glyphs) continue;
                        SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_BLEND);
                        // Every run sits on the line's baseline, whatever its font.
                        const int top = y + layout.ascent - run.ascent;
                        if (run.scale != 1.0f) {
                            SDL_Rect at{lineX + run.x, top, run.width, static_cast<int>(std::lround(glyphs->h * run.scale))};
                            SDL_BlitScaled(glyphs, nullptr, target, &at);
                        } else {
                            SDL_Rect at{lineX + run.x, top, glyphs->w, glyphs->h};
                            SDL_BlitSurface(glyphs, nullptr, target, &at);
                        }
                        SDL_FreeSurface(glyphs);
                    }
                    y += layout.lineHeight;
                }
                cache->texture = renderer.CreateTexture(target);
                cache->width = target->w;
                cache->height = target->h;
                SDL_FreeSurface(target);
            }
        }
        _cache = std::move(cache);
    }
    if (!_cache->texture) return;

    const Vec2 size{_cache->width / scale, _cache->height / scale};   // one texel per pixel
    const Rect& r = state.rect;
    const int h = HorizontalSlot(alignment), v = VerticalSlot(alignment);
    float x = h == 0 ? r.min.x : h == 1 ? r.Center().x - size.x * 0.5f : r.max.x - size.x;
    float y = v == 0 ? r.max.y - size.y : v == 1 ? r.Center().y - size.y * 0.5f : r.min.y;
    // Whole pixels keep the text sharp.
    const auto& sc = renderer.scaler();
    Vec2 at = sc.ToPixels({x, y});
    Vec2 snapped = sc.ToCanvas({std::round(at.x), std::round(at.y)});
    x = snapped.x;
    y = snapped.y;
    renderer.DrawTexture(_cache->texture, Rect{{x, y}, {x + size.x, y + size.y}}, c, state);
}

} // namespace engine
