#include "engine/render/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/ui/Animator.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Sprite.h"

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

} // namespace

std::unique_ptr<Renderer> Renderer::CreateOffscreen(int w, int h) {
    auto r = std::unique_ptr<Renderer>(new Renderer());
    r->_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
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
}

bool Renderer::IsAlive(unsigned generation) {
    return std::find(_alive.begin(), _alive.end(), generation) != _alive.end();
}

void Renderer::DestroyTexture(unsigned generation, SDL_Texture* texture) {
    if (texture && IsAlive(generation)) SDL_DestroyTexture(texture);
}

void Renderer::SetCurrent(Renderer* renderer) {
    _current = renderer;
    // Hook ids are never reused, so removing one that Engine::Reset already dropped is harmless.
    if (_hook) Engine::RemoveHook(_hook);
    _hook = 0;
    if (renderer) _hook = Engine::AddHook(Engine::Hook::Render, [] {
        if (_current) _current->RenderFrame();
    });
}

void Renderer::UpdateOutputSize() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(_sdl, &w, &h) != 0 || w <= 0 || h <= 0) {
        w = 1080;
        h = 1920;
    }
    _scaler = CanvasScaler::Fit(w, h);
}

void Renderer::Clear(Color c) {
    SDL_SetRenderDrawColor(_sdl, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    SDL_RenderClear(_sdl);
}

void Renderer::RenderFrame() {
    if (_window) UpdateOutputSize();
    SDL_RenderSetClipRect(_sdl, nullptr);
    Clear(letterboxColor);
    Vec2 tl = _scaler.ToPixels({0, RectTransform::CANVAS_SIZE.y});
    SDL_FRect canvas{tl.x, tl.y, RectTransform::CANVAS_SIZE.x * _scaler.scale, RectTransform::CANVAS_SIZE.y * _scaler.scale};
    SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_sdl, ToByte(clearColor.r), ToByte(clearColor.g), ToByte(clearColor.b), 255);
    SDL_RenderFillRectF(_sdl, &canvas);
    _clipOn = false;
    Transform root;
    for (auto& node : World::roots()) DrawSubtree(node.get(), root, nullptr, 0);
    SDL_RenderSetClipRect(_sdl, nullptr);
    _clipOn = false;
}

void Renderer::RenderNode(const Node* node) {
    if (!node) return;
    Transform root;
    SDL_RenderSetClipRect(_sdl, nullptr);
    _clipOn = false;
    DrawSubtree(node, root, nullptr, 0);
    SDL_RenderSetClipRect(_sdl, nullptr);
    _clipOn = false;
}

void Renderer::Present() {
    if (_window) SDL_RenderPresent(_sdl);
}

void Renderer::SetClip(const Rect* clip) {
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
    if (auto* animator = node->GetComponent<Animator>()) {
        // The animation scales this subtree about the node's pivot as shown.
        Vec2 s = animator->Scale();
        Vec2 shownPivot = pivot * x.scale + x.offset;
        x.scale = x.scale * s;
        x.offset = (x.offset - shownPivot) * s + shownPivot;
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
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (!g || !g->enabled) continue;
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
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

Renderer::SpriteTexture Renderer::TextureFor(const Sprite* sprite, int pixelW, int pixelH) {
    if (!sprite) return {};
    const int w = SizeStep(pixelW), h = SizeStep(pixelH);
    const auto key = std::make_pair(sprite, (static_cast<long long>(w) << 32) | h);
    auto it = _sprites.find(key);
    if (it != _sprites.end()) return it->second;
    std::vector<unsigned char> rgba = sprite->Rasterize(w, h);
    SpriteTexture out;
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

void Renderer::DrawSliced(SDL_Texture* texture, int texW, int texH, int borderPx, float borderCanvas,
                          const Rect& r, Color color, const DrawState& state) {
    if (!texture) return;
    Modulate(texture, color);
    Vec2 size = r.Size();
    float c = std::min({borderCanvas * state.visualScale.x, size.x * 0.5f, size.y * 0.5f});
    const float xs[4] = {r.min.x, r.min.x + c, r.max.x - c, r.max.x};
    const float ys[4] = {r.max.y, r.max.y - c, r.min.y + c, r.min.y};   // top to bottom
    const int sx[4] = {0, borderPx, texW - borderPx, texW};
    const int sy[4] = {0, borderPx, texH - borderPx, texH};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            SDL_Rect src{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
            Rect piece{{xs[col], ys[row + 1]}, {xs[col + 1], ys[row]}};
            if (piece.max.x - piece.min.x <= 0 || piece.max.y - piece.min.y <= 0 || src.w <= 0 || src.h <= 0) continue;
            Blit(texture, &src, ToPixelRect(piece), state);
        }
    }
}

void Renderer::DrawTriangles(SDL_Texture* texture, const std::vector<Vertex>& vertices, Color color,
                             const DrawState& state) {
    if (vertices.empty()) return;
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
