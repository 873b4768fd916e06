#include "engine/render/Renderer.h"

#include <SDL.h>
#ifdef TESSALY_MAPPED_TARGET
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/render/RectMask.h"
#include "engine/render/Sprite.h"

namespace engine {

namespace {

Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); }

// Sprite textures come in size steps (1, 1.25, 1.5, 1.75 times a power of two) so that a shape
// is never drawn at less than its texture's detail and the cache stays small.
int SizeStep(int n) {
    n = std::clamp(n, 8, 2048);
    int p = 8;
    while (p * 2 <= n) p *= 2;
    for (int q : {p, p + p / 4, p + p / 2, p + 3 * p / 4, p * 2})
        if (q >= n) return q;
    return p * 2;
}

// The first component of the node that changes how its subtree is shown.
const DrawEffect* EffectOf(const Node* node) {
    for (auto& c : node->components())
        if (auto* effect = dynamic_cast<const DrawEffect*>(c.get())) return effect;
    return nullptr;
}

} // namespace

std::unique_ptr<Renderer> Renderer::CreateOffscreen(int w, int h) {
    auto r = std::unique_ptr<Renderer>(new Renderer());
#ifdef TESSALY_MAPPED_TARGET
    // The target's pages are made in one go (zeroed, as SDL's own would be): touching each of its
    // 8 MiB the first time, as SDL's clearing does, costs about twice as long on a first frame.
    if (w > 0 && h > 0) {
        const size_t pitch = static_cast<size_t>(w) * 4, bytes = pitch * static_cast<size_t>(h);
        void* pixels = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (pixels != MAP_FAILED) {
            r->_mapped = pixels;
            r->_mappedBytes = bytes;
            r->_surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, static_cast<int>(pitch),
                                                             SDL_PIXELFORMAT_ARGB8888);
        }
    }
#endif
    if (!r->_surface) r->_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!r->_surface) {
        Log::Error(std::string("Offscreen surface failed: ") + SDL_GetError());
        return nullptr;
    }
    r->_sdl = SDL_CreateSoftwareRenderer(r->_surface);
    if (!r->_sdl) {
        Log::Error(std::string("Software renderer failed: ") + SDL_GetError());
        return nullptr;
    }
    r->_generation = _nextGeneration++;
    _alive.push_back(r->_generation);
    r->UpdateOutputSize();
    return r;
}

std::unique_ptr<Renderer> Renderer::ForWindow(SDL_Window* window, SDL_Renderer* sdl) {
    if (!sdl) return nullptr;
    auto r = std::unique_ptr<Renderer>(new Renderer());
    r->_window = window;
    r->_sdl = sdl;
    r->_generation = _nextGeneration++;
    _alive.push_back(r->_generation);
    r->UpdateOutputSize();
    return r;
}

Renderer::~Renderer() {
    if (_current == this) SetCurrent(nullptr);
    std::erase(_alive, _generation);
    for (auto& [key, tex] : _sprites)
        if (tex.texture) SDL_DestroyTexture(tex.texture);
    if (_white) SDL_DestroyTexture(_white);
    if (_sdl) SDL_DestroyRenderer(_sdl);   // frees any texture still made by it
    if (_surface) SDL_FreeSurface(_surface);
#ifdef TESSALY_MAPPED_TARGET
    if (_mapped) ::munmap(_mapped, _mappedBytes);
#endif
}

bool Renderer::IsAlive(unsigned generation) {
    return std::find(_alive.begin(), _alive.end(), generation) != _alive.end();
}

void Renderer::DestroyTexture(unsigned generation, SDL_Texture* texture) {
    if (texture && IsAlive(generation)) SDL_DestroyTexture(texture);
}

void Renderer::SetCurrent(Renderer* renderer) { _current = renderer; }

void Renderer::UpdateOutputSize() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(_sdl, &w, &h) != 0 || w <= 0 || h <= 0) {
        w = 1080;
        h = 1920;
    }
    _scaler = CanvasScaler::Fit(w, h, extendTall);
    // A window's canvas is the one the scenes are laid out in.
    if (_window) RectTransform::SetCanvasHeight(_scaler.canvasHeight);
}

void Renderer::Clear(Color c) {
    _stale = true;
    SDL_SetRenderDrawColor(_sdl, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    SDL_RenderClear(_sdl);
}

template <class T>
void Renderer::Note(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    _key.insert(_key.end(), bytes, bytes + sizeof value);
}

void Renderer::RenderFrame() {
    if (_window) UpdateOutputSize();
    DrawTree();
    // What is drawn now need not be what the last key says.
    _stale = true;
}

bool Renderer::RenderFrameIfChanged() {
    if (_window) UpdateOutputSize();
    RecordKey();
    if (!_stale && _key == _drawnKey) return false;
    DrawTree();
    _drawnKey.swap(_key);
    _stale = false;
    return true;
}

void Renderer::RecordKey() {
    _key.clear();
    _recording = true;
    _clipOn = false;
    Note(_scaler.pixelWidth);
    Note(_scaler.pixelHeight);
    Note(_scaler.scale);
    Note(_scaler.offset);
    Note(clearColor);
    Note(letterboxColor);
    Transform root;
    for (auto& node : World::roots()) DrawSubtree(node.get(), root, nullptr, 0);
    // Textures made while walking (a label's new text) are drawn from addresses freed ones had.
    Note(_texturesMade);
    _recording = false;
    _clipOn = false;
}

void Renderer::DrawTree() {
    _drawnSincePresent = true;
    ++_framesDrawn;
    SDL_RenderSetClipRect(_sdl, nullptr);
    _clipOn = false;
    // The letterbox bars, then the canvas.
    const bool letterboxed = _scaler.offset.x >= 0.5f || _scaler.offset.y >= 0.5f;
    if (letterboxed) Clear(letterboxColor);
    DrawState plain;
    FillRect(Rect{{0, 0}, {RectTransform::CANVAS_SIZE.x, _scaler.canvasHeight}}, {clearColor.r, clearColor.g, clearColor.b, 1}, plain);
    Transform root;
    for (auto& node : World::roots()) DrawSubtree(node.get(), root, nullptr, 0);
    SDL_RenderSetClipRect(_sdl, nullptr);
    _clipOn = false;
}

void Renderer::RenderNode(const Node* node) {
    if (!node) return;
    _stale = true;
    _drawnSincePresent = true;
    Transform root;
    SDL_RenderSetClipRect(_sdl, nullptr);
    _clipOn = false;
    DrawSubtree(node, root, nullptr, 0);
    SDL_RenderSetClipRect(_sdl, nullptr);
    _clipOn = false;
}

bool Renderer::Present() {
    const bool drawn = _drawnSincePresent;
    _drawnSincePresent = false;
    if (_window && drawn) SDL_RenderPresent(_sdl);
    return drawn && _window;
}

void Renderer::SetClip(const Rect* clip) {
    if (_recording) {
        Note('C');
        Note(clip ? *clip : Rect{{-1, -1}, {-1, -1}});
        return;
    }
    if (!clip) {
        SDL_RenderSetClipRect(_sdl, nullptr);
        return;
    }
    Vec2 tl = _scaler.ToPixels({clip->min.x, clip->max.y});
    Vec2 br = _scaler.ToPixels({clip->max.x, clip->min.y});
    SDL_Rect r{static_cast<int>(std::floor(tl.x)), static_cast<int>(std::floor(tl.y)), 0, 0};
    r.w = std::max(0, static_cast<int>(std::ceil(br.x)) - r.x);
    r.h = std::max(0, static_cast<int>(std::ceil(br.y)) - r.y);
    SDL_RenderSetClipRect(_sdl, &r);
}

void Renderer::DrawSubtree(const Node* node, const Transform& parent, const Rect* clip, int depth) {
    if (!node->activeSelf() || node->isDestroyed() || depth > 64) return;
    const RectTransform& rt = node->rect;
    const Rect world = rt.WorldRect();
    const Vec2 pivot = rt.WorldPosition();

    Transform x = parent;
    x.rotation += rt.localRotation;
    if (const DrawEffect* animator = EffectOf(node)) {
        // The animation scales this subtree about the node's pivot as shown.
        Vec2 s = animator->Scale();
        Vec2 shownPivot = pivot * x.scale + x.offset;
        x.scale = x.scale * s;
        x.offset = (x.offset - shownPivot) * s + shownPivot + animator->Offset() * x.scale;
        x.rotation += animator->Rotation();
        x.alpha *= animator->Alpha();
    }
    if (x.alpha <= 0.002f) return;

    DrawState state;
    Vec2 a = world.min * x.scale + x.offset, b = world.max * x.scale + x.offset;
    state.rect = {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    state.pivot = pivot * x.scale + x.offset;
    state.rotation = x.rotation;
    state.visualScale = x.scale;
    state.alpha = x.alpha;

    bool clipSet = false;
    for (auto& c : node->components()) {
        auto* g = dynamic_cast<Drawable*>(c.get());
        if (!g || !c->enabled) continue;
        if (!clipSet) {
            ApplyClip(clip);
            clipSet = true;
        }
        g->Draw(*this, state);
    }
    Rect childClip;
    const Rect* next = clip;
    if (auto* mask = node->GetComponent<RectMask>(); mask && mask->enabled) {
        childClip = state.rect;
        if (clip) {
            childClip = {{std::max(clip->min.x, childClip.min.x), std::max(clip->min.y, childClip.min.y)},
                         {std::min(clip->max.x, childClip.max.x), std::min(clip->max.y, childClip.max.y)}};
            if (childClip.min.x >= childClip.max.x || childClip.min.y >= childClip.max.y) return;
        }
        next = &childClip;
    }
    for (auto& child : node->children()) DrawSubtree(child.get(), x, next, depth + 1);
}

void Renderer::ApplyClip(const Rect* clip) {
    if (!clip && !_clipOn) return;
    if (clip && _clipOn && clip->min == _clip.min && clip->max == _clip.max) return;
    _clipOn = clip != nullptr;
    if (clip) _clip = *clip;
    SetClip(clip);
}

SDL_Texture* Renderer::WhiteTexture() {
    if (_white) return _white;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    _white = CreateTexture(s);
    SDL_FreeSurface(s);
    return _white;
}

SDL_Texture* Renderer::CreateTexture(SDL_Surface* surface) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(_sdl, surface);
    if (!t) {
        Log::Error(std::string("Texture failed: ") + SDL_GetError());
        return nullptr;
    }
    ++_texturesMade;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

Renderer::SpriteTexture Renderer::TextureFor(const Sprite* sprite, int pixelW, int pixelH, bool exact) {
    if (!sprite) return {};
    const int w = exact ? std::clamp(pixelW, 1, 2048) : SizeStep(pixelW);
    const int h = exact ? std::clamp(pixelH, 1, 2048) : SizeStep(pixelH);
    const auto key = std::make_pair(sprite, (static_cast<long long>(w) << 32) | h);
    auto it = _sprites.find(key);
    if (it != _sprites.end()) return it->second;
    std::vector<unsigned char> rgba = sprite->Rasterize(w, h);
    SpriteTexture out;
    auto texel = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; };
    const unsigned char* mid = texel(w / 2, h / 2);
    out.centre = {mid[0] / 255.f, mid[1] / 255.f, mid[2] / 255.f, mid[3] / 255.f};
    auto same = [&](const unsigned char* p) {
        for (int k = 0; k < 4; ++k)
            if (std::abs(p[k] - mid[k]) > 1) return false;
        return true;
    };
    int inset = 0;
    for (int x = w / 2; x >= 0 && same(texel(x, h / 2)); --x) inset = x;
    int solid = inset;
    for (int x = w / 2; x < w && same(texel(x, h / 2)); ++x) inset = w - 1 - x;
    solid = std::max(solid, inset);
    for (int y = h / 2; y >= 0 && same(texel(w / 2, y)); --y) inset = y;
    solid = std::max(solid, inset);
    for (int y = h / 2; y < h && same(texel(w / 2, y)); ++y) inset = h - 1 - y;
    out.solidInset = std::max(solid, inset);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (s) {
        out.texture = CreateTexture(s);
        out.width = w;
        out.height = h;
        SDL_FreeSurface(s);
    }
    _sprites[key] = out;
    return out;
}

namespace {
void Modulate(SDL_Texture* t, Color c) {
    SDL_SetTextureColorMod(t, ToByte(c.r), ToByte(c.g), ToByte(c.b));
    SDL_SetTextureAlphaMod(t, ToByte(c.a));
}
} // namespace

SDL_FRect Renderer::ToPixelRect(const Rect& r) const {
    Vec2 tl = _scaler.ToPixels({r.min.x, r.max.y});
    Vec2 size = r.Size() * _scaler.scale;
    return SDL_FRect{tl.x, tl.y, size.x, size.y};
}

void Renderer::Blit(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect& dst, const DrawState& state) {
    if (state.rotation == 0) {
        SDL_RenderCopyF(_sdl, texture, src, &dst);
        return;
    }
    Vec2 p = _scaler.ToPixels(state.pivot);
    SDL_FPoint centre{p.x - dst.x, p.y - dst.y};
    SDL_RenderCopyExF(_sdl, texture, src, &dst, -state.rotation, &centre, SDL_FLIP_NONE);
}

void Renderer::DrawTexture(SDL_Texture* texture, const Rect& canvasRect, Color color, const DrawState& state,
                           const Rect* uv) {
    if (!texture) return;
    if (_recording) {
        Note('T');
        Note(texture);
        Note(canvasRect);
        Note(color);
        Note(state);
        Note(uv ? *uv : Rect{{-1, -1}, {-1, -1}});
        return;
    }
    Modulate(texture, color);
    SDL_FRect dst = ToPixelRect(canvasRect);
    if (!uv || texture == _white) {
        Blit(texture, nullptr, dst, state);
        return;
    }
    int tw = 0, th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    SDL_Rect src{static_cast<int>(std::lround(uv->min.x * tw)), static_cast<int>(std::lround((1 - uv->max.y) * th)), 0, 0};
    src.w = std::max(1, static_cast<int>(std::lround(uv->max.x * tw)) - src.x);
    src.h = std::max(1, static_cast<int>(std::lround((1 - uv->min.y) * th)) - src.y);
    Blit(texture, &src, dst, state);
}

void Renderer::FillRect(const Rect& r, Color c, const DrawState& state) {
    if (_recording) {
        Note('F');
        Note(r);
        Note(c);
        Note(state);
        return;
    }
    if (state.rotation != 0) {
        DrawTexture(WhiteTexture(), r, c, state);
        return;
    }
    FillPixels(ToPixelRect(r), c);
}

void Renderer::FillPixels(const SDL_FRect& dst, Color c) {
    if (_surface && _surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
        FillSurface(dst, c);
        return;
    }
    SDL_SetRenderDrawBlendMode(_sdl, c.a >= 0.999f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(_sdl, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    SDL_RenderFillRectF(_sdl, &dst);
}

// Offscreen fills are written straight into the target: SDL's own fill streams past the cache,
// which is several times slower when a frame paints the same pixels over and over, and its
// blended fill goes pixel by pixel through a generic path. A translucent fill blends as SDL's
// does (each channel: colour * alpha / 255 + target * (255 - alpha) / 255), so a picture is
// the same whichever fills it.
void Renderer::FillSurface(const SDL_FRect& dst, Color c) {
    SDL_RenderFlush(_sdl);   // earlier queued drawing lands first
    int x0 = static_cast<int>(std::lround(dst.x)), y0 = static_cast<int>(std::lround(dst.y));
    int x1 = static_cast<int>(std::lround(dst.x + dst.w)), y1 = static_cast<int>(std::lround(dst.y + dst.h));
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, _surface->w);
    y1 = std::min(y1, _surface->h);
    if (_clipOn) {
        Vec2 tl = _scaler.ToPixels({_clip.min.x, _clip.max.y});
        Vec2 br = _scaler.ToPixels({_clip.max.x, _clip.min.y});
        x0 = std::max(x0, static_cast<int>(std::floor(tl.x)));
        y0 = std::max(y0, static_cast<int>(std::floor(tl.y)));
        x1 = std::min(x1, static_cast<int>(std::ceil(br.x)));
        y1 = std::min(y1, static_cast<int>(std::ceil(br.y)));
    }
    if (x0 >= x1 || y0 >= y1) return;
    auto* base = static_cast<unsigned char*>(_surface->pixels);
    auto row = [&](int y) { return reinterpret_cast<Uint32*>(base + static_cast<size_t>(y) * _surface->pitch); };
    const Uint32 r = ToByte(c.r), g = ToByte(c.g), b = ToByte(c.b), a = ToByte(c.a);
    if (c.a >= 0.999f) {
        const Uint32 value = 0xFF000000u | r << 16 | g << 8 | b;
        for (int y = y0; y < y1; ++y) std::fill(row(y) + x0, row(y) + x1, value);
        return;
    }
    if (a == 0) return;
    // Two channels at a time, each in 16 bits: c * keep / 255 for both at once (exact for
    // c * keep <= 65025). A fill usually lies on one colour, so the last pixel's answer is kept.
    const Uint32 keep = 255 - a;
    const Uint32 add = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
    auto byKeep = [keep](Uint32 pair) {
        pair *= keep;
        return ((pair + 0x00010001u + ((pair >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    };
    Uint32 lastIn = 0, lastOut = add;   // a clear pixel gives the fill's own share
    for (int y = y0; y < y1; ++y) {
        for (Uint32 *p = row(y) + x0, *end = row(y) + x1; p != end; ++p) {
            const Uint32 v = *p;
            if (v != lastIn) {
                lastIn = v;
                lastOut = (byKeep(v & 0x00FF00FFu) | byKeep((v >> 8) & 0x00FF00FFu) << 8) + add;
            }
            *p = lastOut;
        }
    }
}

void Renderer::DrawSliced(const SpriteTexture& tex, int borderPx, float borderCanvas, const Rect& r, Color color,
                          const DrawState& state) {
    if (!tex.texture) return;
    if (_recording) {
        Note('S');
        Note(tex.texture);
        Note(borderPx);
        Note(borderCanvas);
        Note(r);
        Note(color);
        Note(state);
        return;
    }
    Modulate(tex.texture, color);
    const Color fill{color.r * tex.centre.r, color.g * tex.centre.g, color.b * tex.centre.b, color.a * tex.centre.a};
    Vec2 size = r.Size();
    float c = std::min({borderCanvas * state.visualScale.x, size.x * 0.5f, size.y * 0.5f});
    // Along each edge only the outer `inset` texels are drawn from the texture; inside that the
    // picture is its centre colour.
    const int b = borderPx, texW = tex.width, texH = tex.height;
    const int inset = std::clamp(tex.solidInset, 0, b);
    const float ic = b > 0 ? c * inset / b : 0;
    const bool rotated = state.rotation != 0;
    // The slice lines are snapped to whole pixels, so neighbouring pieces meet exactly: the copies
    // and the fills round fractional edges differently, which left a pixel row of background
    // between a corner and the edge below it.
    auto px = [&](float x) { return std::round(_scaler.ToPixels({x, 0}).x); };
    auto py = [&](float y) { return std::round(_scaler.ToPixels({0, y}).y); };
    auto pixels = [&](const Rect& dst) {
        const float left = px(dst.min.x), top = py(dst.max.y);
        return SDL_FRect{left, top, px(dst.max.x) - left, py(dst.min.y) - top};
    };
    auto piece = [&](int sx, int sy, int sw, int sh, Rect dst) {
        if (sw <= 0 || sh <= 0) return;
        const SDL_FRect to = pixels(dst);
        if (to.w <= 0 || to.h <= 0) return;
        SDL_Rect src{sx, sy, sw, sh};
        Blit(tex.texture, &src, to, state);
    };
    auto solid = [&](Rect dst) {
        const SDL_FRect to = pixels(dst);
        if (to.w <= 0 || to.h <= 0) return;
        FillPixels(to, fill);
    };
    const float x0 = r.min.x, x1 = r.min.x + c, x2 = r.max.x - c, x3 = r.max.x;
    const float y0 = r.min.y, y1 = r.min.y + c, y2 = r.max.y - c, y3 = r.max.y;
    // Corners (texture rows run top to bottom).
    piece(0, 0, b, b, {{x0, y2}, {x1, y3}});
    piece(texW - b, 0, b, b, {{x2, y2}, {x3, y3}});
    piece(0, texH - b, b, b, {{x0, y0}, {x1, y1}});
    piece(texW - b, texH - b, b, b, {{x2, y0}, {x3, y1}});
    if (rotated) {
        // Turned pictures are drawn whole from the texture.
        piece(b, 0, texW - 2 * b, b, {{x1, y2}, {x2, y3}});
        piece(b, texH - b, texW - 2 * b, b, {{x1, y0}, {x2, y1}});
        piece(0, b, b, texH - 2 * b, {{x0, y1}, {x1, y2}});
        piece(texW - b, b, b, texH - 2 * b, {{x2, y1}, {x3, y2}});
        piece(b, b, texW - 2 * b, texH - 2 * b, {{x1, y1}, {x2, y2}});
        return;
    }
    // Edges: the outer texels, then the solid rest.
    piece(b, 0, texW - 2 * b, inset, {{x1, y3 - ic}, {x2, y3}});
    piece(b, texH - inset, texW - 2 * b, inset, {{x1, y0}, {x2, y0 + ic}});
    piece(0, b, inset, texH - 2 * b, {{x0, y1}, {x0 + ic, y2}});
    piece(texW - inset, b, inset, texH - 2 * b, {{x3 - ic, y1}, {x3, y2}});
    solid({{x1, y2}, {x2, y3 - ic}});
    solid({{x1, y0 + ic}, {x2, y1}});
    solid({{x0 + ic, y1}, {x1, y2}});
    solid({{x2, y1}, {x3 - ic, y2}});
    // The middle, one fill.
    solid({{x1, y1}, {x2, y2}});
}

void Renderer::DrawTriangles(SDL_Texture* texture, const std::vector<Vertex>& vertices, Color color,
                             const DrawState& state) {
    if (vertices.empty()) return;
    if (_recording) {
        Note('G');
        Note(texture);
        Note(vertices.size());
        for (const Vertex& v : vertices) Note(v);
        Note(color);
        Note(state);
        return;
    }
    SDL_Color c{ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    const float rad = state.rotation * 3.14159265f / 180;
    const float cs = std::cos(rad), sn = std::sin(rad);
    std::vector<SDL_Vertex> out;
    out.reserve(vertices.size());
    for (auto& v : vertices) {
        Vec2 p = v.position;
        if (state.rotation != 0) {
            Vec2 d = p - state.pivot;
            p = state.pivot + Vec2{d.x * cs - d.y * sn, d.x * sn + d.y * cs};
        }
        Vec2 px = _scaler.ToPixels(p);
        out.push_back(SDL_Vertex{{px.x, px.y}, c, {v.uv.x, 1 - v.uv.y}});
    }
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    SDL_RenderGeometry(_sdl, texture, out.data(), static_cast<int>(out.size()), nullptr, 0);
}

std::optional<PngImage> Renderer::ReadPixels() {
    PngImage image;
    image.width = _scaler.pixelWidth;
    image.height = _scaler.pixelHeight;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    SDL_RenderSetClipRect(_sdl, nullptr);
    if (SDL_RenderReadPixels(_sdl, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), image.width * 4) != 0) {
        Log::Error(std::string("Reading the frame failed: ") + SDL_GetError());
        return std::nullopt;
    }
    return image;
}

bool Renderer::SaveScreenshot(const std::filesystem::path& file) {
    auto image = ReadPixels();
    if (!image) return false;
    return WritePng(file, *image);
}

} // namespace engine
