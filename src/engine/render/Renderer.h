#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/CanvasScaler.h"
#include "engine/render/Png.h"
#include "engine/render/Drawable.h"

// On Linux the offscreen target's pixels are mapped by the renderer (see CreateOffscreen).
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#define TESSALY_MAPPED_TARGET 1
#endif

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Window;
struct SDL_FRect;
struct SDL_Rect;

namespace engine {

class Node;
class Sprite;

// Draws the scene tree with SDL_Renderer, in hierarchy order: roots in order, a node before its
// children, later siblings over earlier ones; inactive subtrees are skipped, and a RectMask clips
// its children. A graphic's alpha is its own (a parent's colour does not fade its children); an
// animator's fade multiplies down its subtree.
//
// A renderer draws either into a window's SDL_Renderer or offscreen into a software surface
// (headless runs, screenshots). The current renderer is the one the frame loop draws with.
class Renderer {
public:
    // Offscreen renderer with a software target of w x h pixels (defaults to the canvas size).
    static std::unique_ptr<Renderer> CreateOffscreen(int w = 1080, int h = 1920);
    // Renderer of a window (takes ownership of `sdl`).
    static std::unique_ptr<Renderer> ForWindow(SDL_Window* window, SDL_Renderer* sdl);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Makes this the renderer the frame loop draws with. Null stops drawing.
    static void SetCurrent(Renderer* renderer);
    static Renderer* current() { return _current; }

    // Clears and draws the whole tree (does not present).
    void RenderFrame();
    // The frame loop's drawing: the whole tree, but only when what it would draw differs from the
    // frame drawn last (a still screen costs a walk of the tree, no pixels). Returns whether it
    // drew. The target keeps the last frame's pixels meanwhile, so reading them stays right.
    bool RenderFrameIfChanged();
    // The next RenderFrameIfChanged draws whatever it finds: the shown picture was lost (the
    // window was uncovered, resized or restored) or something drew over it.
    void Invalidate() { _stale = true; }
    // Draws one subtree (benchmarks, tests).
    void RenderNode(const Node* node);
    void Clear(Color c);
    // Window renderers: shows the frame drawn since the last Present, if one was; returns whether
    // it showed one (a vsync'd present is then what paced the frame).
    bool Present();
    // Call when the window's pixel size changed.
    void UpdateOutputSize();

    // The last drawn frame as RGBA pixels; false when reading failed.
    std::optional<PngImage> ReadPixels();
    bool SaveScreenshot(const std::filesystem::path& file);

    const CanvasScaler& scaler() const { return _scaler; }
    SDL_Renderer* sdl() const { return _sdl; }
    unsigned generation() const { return _generation; }
    // Whole frames drawn so far (RenderFrame and the frame loop's changed frames).
    unsigned long long framesDrawn() const { return _framesDrawn; }
    Color clearColor = Color::Rgb(0x101018);
    Color letterboxColor{0, 0, 0, 1};
    // A window taller than 9:16 gets a canvas as tall as it is rather than letterbox bands
    // (CanvasScaler::Fit); takes effect at the next output size update.
    bool extendTall = false;

    // Drawing helpers for graphics (canvas units in, pixels out).
    void DrawTexture(SDL_Texture* texture, const Rect& canvasRect, Color color, const DrawState& state,
                     const Rect* uv = nullptr);
    // A plain rectangle of one colour (fast: no texture).
    void FillRect(const Rect& canvasRect, Color color, const DrawState& state);
    struct SpriteTexture;
    // Nine-slice: corners of `borderPx` source pixels kept at `borderCanvas` canvas units. The
    // solid middle and the solid inner parts of the edges are filled, not copied.
    void DrawSliced(const SpriteTexture& texture, int borderPx, float borderCanvas, const Rect& canvasRect,
                    Color color, const DrawState& state);
    struct Vertex {
        Vec2 position;   // canvas units
        Vec2 uv;         // 0..1, v up
    };
    void DrawTriangles(SDL_Texture* texture, const std::vector<Vertex>& vertices, Color color,
                       const DrawState& state);
    // The texture of a sprite rasterized for drawing at this pixel size: exactly (a still picture
    // is then copied one texel per pixel), or rounded up to a size step (animated sizes).
    struct SpriteTexture {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        Color centre;        // the texel in the middle
        int solidInset = 0;  // texels from each edge, along the middle lines, before it is all centre
    };
    SpriteTexture TextureFor(const Sprite* sprite, int pixelW, int pixelH, bool exact = false);
    SDL_Texture* WhiteTexture();
    // A texture made from RGBA pixels, owned by the caller (destroyed with DestroyTexture).
    SDL_Texture* CreateTexture(SDL_Surface* surface);
    static bool IsAlive(unsigned generation);
    static void DestroyTexture(unsigned generation, SDL_Texture* texture);

private:
    // How draw effects change a subtree: shown point = scale * point + offset, plus rotation and
    // opacity carried down.
    struct Transform {
        Vec2 scale{1, 1};
        Vec2 offset{0, 0};
        float rotation = 0;
        float alpha = 1;
    };
    Renderer() = default;
    void DrawTree();
    // The frame's key: every drawing call's arguments, in order, without drawing (the same key
    // means the same pixels).
    void RecordKey();
    template <class T>
    void Note(const T& value);
    void DrawSubtree(const Node* node, const Transform& parent, const Rect* clip, int depth);
    void SetClip(const Rect* canvasClip);
    void ApplyClip(const Rect* clip);
    // An unturned rectangle in pixels of one colour.
    void FillPixels(const SDL_FRect& dst, Color c);
    void FillSurface(const SDL_FRect& dst, Color c);
    SDL_FRect ToPixelRect(const Rect& r) const;
    void Blit(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect& dst, const DrawState& state);
    bool _clipOn = false;
    Rect _clip;
    bool _recording = false;                 // drawing calls add to _key instead of drawing
    std::vector<unsigned char> _key;         // this frame's drawing calls
    std::vector<unsigned char> _drawnKey;    // those of the frame in the target
    bool _stale = true;                      // the target's pixels are not those of _drawnKey
    bool _drawnSincePresent = false;
    unsigned long long _framesDrawn = 0;
    unsigned long long _texturesMade = 0;    // a new texture may reuse a freed one's address

    SDL_Window* _window = nullptr;
    SDL_Renderer* _sdl = nullptr;
    SDL_Surface* _surface = nullptr;   // offscreen target
#ifdef TESSALY_MAPPED_TARGET
    void* _mapped = nullptr;           // its pixels, when mapped by the renderer itself
    size_t _mappedBytes = 0;
#endif
    CanvasScaler _scaler;
    unsigned _generation = 0;
    SDL_Texture* _white = nullptr;
    std::map<std::pair<const Sprite*, long long>, SpriteTexture> _sprites;

    static inline Renderer* _current = nullptr;
    static inline unsigned _nextGeneration = 1;
    static inline std::vector<unsigned> _alive;
};

} // namespace engine
