#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "engine/ui/UiFixture.h"
#include "engine/platform/Files.h"
#include "engine/render/CanvasScaler.h"
#include "engine/render/Png.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Font.h"
#include "engine/ui/Gallery.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/render/RectMask.h"
#include "engine/render/Sprite.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"

namespace engine::test {
namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Canvas-unit point of a 1080 x 1920 offscreen frame (canvas y up, pixel rows down).
Rgb At(const PngImage& img, Vec2 canvas) {
    int x = static_cast<int>(canvas.x), y = img.height - 1 - static_cast<int>(canvas.y);
    const unsigned char* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// Points of the frame's left half (x below 540, y 200 to 1720) whose colour differs from the
// point 540 units to their right: two pictures drawn side by side are the same when it is 0.
int HalvesDiffer(const PngImage& img) {
    int differing = 0;
    for (int y = 200; y < 1720; y += 3)
        for (int x = 10; x < 530; x += 3)
            if (!(At(img, {static_cast<float>(x), static_cast<float>(y)}) ==
                  At(img, {static_cast<float>(x + 540), static_cast<float>(y)})))
                ++differing;
    return differing;
}

class RendererTest : public UiTest {
protected:
    RendererTest() : renderer(Renderer::CreateOffscreen()) {}
    PngImage Frame() {
        renderer->RenderFrame();
        auto img = renderer->ReadPixels();
        EXPECT_TRUE(img.has_value());
        return img ? *img : PngImage{};
    }
    std::unique_ptr<Renderer> renderer;
};

const Color RED{1, 0, 0, 1}, BLUE{0, 0, 1, 1}, GREEN{0, 1, 0, 1}, WHITE{1, 1, 1, 1};

TEST_F(RendererTest, DrawsInHierarchyOrderAndSkipsInactiveSubtrees) {
    ASSERT_NE(renderer, nullptr);
    Node* back = ui::MakeStretched("back", nullptr);
    ui::AddImage(back, nullptr, WHITE);
    ui::MakeImage("red", back, nullptr, RED, {300, 960}, {400, 400}, {0, 0});
    Node* blue = ui::MakeImage("blue", back, nullptr, BLUE, {500, 960}, {400, 400}, {0, 0})->node();
    Node* hidden = ui::MakeImage("hidden", back, nullptr, GREEN, {800, 960}, {200, 200}, {0, 0})->node();
    ui::MakeImage("child of hidden", hidden, nullptr, GREEN, {0, 300}, {100, 100});
    hidden->SetActive(false);

    PngImage img = Frame();
    EXPECT_EQ(img.width, 1080);
    EXPECT_EQ(img.height, 1920);
    EXPECT_EQ(At(img, {50, 960}), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(img, {200, 960}), (Rgb{255, 0, 0}));
    EXPECT_EQ(At(img, {450, 960}), (Rgb{0, 0, 255}));   // the later sibling is on top
    EXPECT_EQ(At(img, {800, 960}), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(img, {800, 1260}), (Rgb{255, 255, 255}));

    blue->SetAsFirstSibling();   // now under the red one, still over its parent
    img = Frame();
    EXPECT_EQ(At(img, {450, 960}), (Rgb{255, 0, 0}));
    EXPECT_EQ(At(img, {650, 960}), (Rgb{0, 0, 255}));
}

TEST_F(RendererTest, AlphaBlendsAndAFadeCarriesToChildren) {
    Node* back = ui::MakeStretched("back", nullptr);
    ui::AddImage(back, nullptr, WHITE);
    ui::MakeImage("half red", back, nullptr, {1, 0, 0, 0.5f}, {200, 200}, {100, 100}, {0, 0});
    Image* parent = ui::MakeImage("faded", back, nullptr, BLUE, {600, 600}, {200, 200}, {0, 0});
    ui::MakeImage("child", parent->node(), nullptr, BLUE, {0, 200}, {100, 100});
    auto* animator = parent->node()->AddComponent<Animator>();
    animator->SetController(AnimationController::Fade(1, 0, 0, false));   // fully transparent

    PngImage img = Frame();
    Rgb half = At(img, {200, 200});
    EXPECT_EQ(half.r, 255);
    EXPECT_NEAR(half.g, 128, 2);
    EXPECT_EQ(At(img, {600, 600}), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(img, {600, 800}), (Rgb{255, 255, 255}));   // the child fades with its parent
    animator->Clear();
    img = Frame();
    EXPECT_EQ(At(img, {600, 800}), (Rgb{0, 0, 255}));
}

TEST_F(RendererTest, AMaskClipsItsChildren) {
    Node* back = ui::MakeStretched("back", nullptr);
    ui::AddImage(back, nullptr, WHITE);
    Node* mask = ui::MakeNode("mask", back, {540, 960}, {200, 200}, {0, 0});
    mask->AddComponent<RectMask>();
    ui::MakeImage("wide", mask, nullptr, RED, {0, 0}, {1000, 100});
    PngImage img = Frame();
    EXPECT_EQ(At(img, {540, 960}), (Rgb{255, 0, 0}));
    EXPECT_EQ(At(img, {540 + 150, 960}), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(img, {540 - 150, 960}), (Rgb{255, 255, 255}));
}

// A sliced picture is a corner, edge and middle pieces side by side: where two pieces meet no row
// or column of the background may show through. Scans every column and row of the picture's box
// for a background pixel with picture on both sides of it.
TEST_F(RendererTest, SlicedPicturesShowNoBackgroundBetweenTheirPieces) {
    const Color board{0.96f, 0.95f, 0.92f, 1}, face{0.12f, 0.66f, 0.6f, 1};
    struct Case {
        const char* sprite;
        Vec2 position, size;   // fractional on purpose: pieces meet between pixels
    };
    const Case cases[] = {
        {"tile", {540, 1000}, {458, 167}},
        {"tile", {540.3f, 801.6f}, {457.7f, 166.4f}},
        {"tile", {135.5f, 1530.25f}, {270, 480}},
        {"tile", {700.7f, 300.4f}, {233.3f, 95.9f}},
        {"panel", {400.45f, 1200.55f}, {700.3f, 520.7f}},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        Node* back = ui::MakeStretched("back", nullptr);
        ui::AddImage(back, nullptr, board);
        Image* image = ui::MakeImage("sliced", back, c.sprite, face, c.position, c.size, {0, 0});
        ASSERT_EQ(image->type, Image::Type::Sliced) << c.sprite;
        const Rect box = image->node()->rect.WorldRect();
        PngImage img = Frame();
        const Rgb background = At(img, {box.min.x - 10, box.Center().y});
        // Pixel rows run down from the top of the canvas.
        const int left = static_cast<int>(box.min.x), right = static_cast<int>(std::ceil(box.max.x));
        const int top = img.height - static_cast<int>(std::ceil(box.max.y));
        const int bottom = img.height - static_cast<int>(box.min.y);
        auto isBack = [&](int x, int y) {
            const unsigned char* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
            return Rgb{p[0], p[1], p[2]} == background;
        };
        auto seams = [&](bool alongColumns) {
            int found = 0;
            const int lines0 = alongColumns ? left : top, lines1 = alongColumns ? right : bottom;
            const int run0 = alongColumns ? top : left, run1 = alongColumns ? bottom : right;
            for (int line = lines0; line < lines1; ++line) {
                bool pictureBefore = false, gap = false;
                for (int i = run0; i < run1; ++i) {
                    const bool b = alongColumns ? isBack(line, i) : isBack(i, line);
                    if (!b && pictureBefore && gap) {
                        ++found;
                        break;
                    }
                    if (!b) pictureBefore = true;
                    else if (pictureBefore) gap = true;
                }
            }
            return found;
        };
        EXPECT_EQ(seams(true), 0) << c.sprite << " at " << c.position.x << "," << c.position.y << ": columns";
        EXPECT_EQ(seams(false), 0) << c.sprite << " at " << c.position.x << "," << c.position.y << ": rows";
    }
}

// A bordered picture draws the same whether the image got its sprite when it was made or later:
// sliced, its rims as thick as the sprite's corners, however large the image.
TEST_F(RendererTest, APictureDrawsTheSameWhicheverWayItGotItsSprite) {
    const Color board{0.96f, 0.95f, 0.92f, 1}, face{0.12f, 0.66f, 0.6f, 1};
    for (const char* name : {"panel", "tile"}) {
        SCOPED_TRACE(name);
        Engine::Reset();
        const Sprite* sprite = Sprite::Named(name);
        ASSERT_NE(sprite, nullptr);
        ASSERT_GT(sprite->border(), 0);
        Node* back = ui::MakeStretched("back", nullptr);
        ui::AddImage(back, nullptr, board);
        Image* later = ui::MakeImage("set later", back, nullptr, face, {270, 960}, {500, 1400}, {0, 0});
        later->SetSprite(sprite);
        Node* made = ui::MakeNode("made with it", back, {810, 960}, {500, 1400}, {0, 0});
        Image* constructed = made->AddComponent<Image>(sprite, face);
        EXPECT_EQ(constructed->type, Image::Type::Sliced);
        EXPECT_EQ(constructed->type, later->type);

        PngImage img = Frame();
        EXPECT_EQ(HalvesDiffer(img), 0);
    }
}

// The engine's "white" picture is its image's colour alone: an image of it draws the pixels a
// plain rectangle of that colour draws, opaque or translucent, whole or partly filled, and a
// translucent one mixes with what is under it by its alpha.
TEST_F(RendererTest, AnImageOfThePlainWhitePictureDrawsAsARectangleOfItsColour) {
    const Color board{0.96f, 0.95f, 0.92f, 1};
    struct Case {
        const char* name;
        Color color;
        float fill;   // below 1: filled from the left
    };
    const Case cases[] = {
        {"opaque", {0.12f, 0.66f, 0.6f, 1}, 1},
        {"translucent", {0.2f, 0.4f, 0.9f, 0.35f}, 1},
        {"faint", {1, 1, 1, 0.04f}, 1},
        {"half filled", {0.8f, 0.1f, 0.1f, 0.7f}, 0.5f},
    };
    const Sprite* white = Sprite::Named("white");
    ASSERT_NE(white, nullptr);
    EXPECT_TRUE(white->plain());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Reset();
        Node* back = ui::MakeStretched("back", nullptr);
        ui::AddImage(back, nullptr, board);
        Image* plain = ui::MakeImage("rectangle", back, nullptr, c.color, {270, 960}, {500, 1400}, {0, 0});
        Image* pictured = ui::MakeImage("white picture", back, nullptr, c.color, {810, 960}, {500, 1400}, {0, 0});
        pictured->SetSprite(white);
        for (Image* image : {plain, pictured}) {
            if (c.fill >= 1) continue;
            image->type = Image::Type::Filled;
            image->SetFillAmount(c.fill);
        }
        PngImage img = Frame();
        EXPECT_EQ(HalvesDiffer(img), 0);
        const Rgb inside = At(img, {270 - 200 * c.fill, 960});
        auto mixed = [&](float colour, float under) { return colour * c.color.a + under * (1 - c.color.a); };
        EXPECT_NEAR(inside.r, 255 * mixed(c.color.r, board.r), 1.5);
        EXPECT_NEAR(inside.g, 255 * mixed(c.color.g, board.g), 1.5);
        EXPECT_NEAR(inside.b, 255 * mixed(c.color.b, board.b), 1.5);
        if (c.fill < 1) {
            EXPECT_EQ(At(img, {470, 960}), At(img, {10, 100}));   // the unfilled part shows the board
        }
    }
    // Over stripes of two colours each pixel mixes with its own colour.
    Engine::Reset();
    Node* back = ui::MakeStretched("back", nullptr);
    ui::AddImage(back, nullptr, board);
    for (int i = 0; i < 10; ++i)
        ui::MakeImage("stripe", back, nullptr, i % 2 ? RED : BLUE, {100.f + 20 * i, 960}, {20, 400}, {0, 0});
    Image* veil = ui::MakeImage("veil", back, nullptr, {1, 1, 1, 0.5f}, {190, 960}, {200, 200}, {0, 0});
    veil->SetSprite(white);
    PngImage img = Frame();
    EXPECT_EQ(At(img, {180, 960}), (Rgb{128, 128, 255}));   // half white over blue
    EXPECT_EQ(At(img, {200, 960}), (Rgb{255, 128, 128}));   // over red
    EXPECT_EQ(At(img, {180, 1100}), (Rgb{0, 0, 255}));      // above the veil
}

TEST_F(RendererTest, TheCanvasIsLetterboxedIntoOtherShapes) {
    CanvasScaler s = CanvasScaler::Fit(540, 1200);
    EXPECT_FLOAT_EQ(s.scale, 0.5f);
    EXPECT_EQ(s.ToPixels({0, 1920}), (Vec2{0, 120}));      // top-left under the top bar
    EXPECT_EQ(s.ToPixels({1080, 0}), (Vec2{540, 1080}));
    EXPECT_EQ(s.ToCanvas({270, 600}), (Vec2{540, 960}));
    CanvasScaler wide = CanvasScaler::Fit(1600, 960);
    EXPECT_FLOAT_EQ(wide.scale, 0.5f);
    EXPECT_EQ(wide.ToPixels({0, 0}), (Vec2{530, 960}));
    // A phone's tall screen extends the canvas instead: as wide, taller, no bands; a wide one
    // is letterboxed as before.
    CanvasScaler tall = CanvasScaler::Fit(540, 1170, true);
    EXPECT_FLOAT_EQ(tall.scale, 0.5f);
    EXPECT_FLOAT_EQ(tall.canvasHeight, 2340);
    EXPECT_EQ(tall.ToPixels({0, 2340}), (Vec2{0, 0}));
    EXPECT_EQ(tall.ToPixels({1080, 0}), (Vec2{540, 1170}));
    EXPECT_EQ(tall.ToCanvas({270, 585}), (Vec2{540, 1170}));
    EXPECT_FLOAT_EQ(CanvasScaler::Fit(1600, 960, true).canvasHeight, 1920);
    EXPECT_EQ(CanvasScaler::Fit(1600, 960, true).ToPixels({0, 0}), (Vec2{530, 960}));

    auto small = Renderer::CreateOffscreen(540, 1200);
    Node* back = ui::MakeStretched("back", nullptr);
    ui::AddImage(back, nullptr, RED);
    small->RenderFrame();
    auto img = small->ReadPixels();
    ASSERT_TRUE(img);
    auto px = [&](int x, int y) { return img->rgba[(static_cast<size_t>(y) * 540 + x) * 4]; };
    EXPECT_EQ(px(270, 60), 0);     // letterbox
    EXPECT_EQ(px(270, 600), 255);  // canvas
}

// The frame loop draws a still screen once: later frames that would draw the same calls leave the
// target alone, and any change (a colour, a position, a text, a lost picture) draws again.
TEST_F(RendererTest, TheFrameLoopDrawsOnlyWhenThePictureChanges) {
    Node* back = ui::MakeStretched("back", nullptr);
    ui::AddImage(back, nullptr, WHITE);
    Image* box = ui::MakeImage("box", back, nullptr, RED, {300, 960}, {200, 200}, {0, 0});
    Node* caption = ui::MakeNode("caption", back, {540, 1500}, {800, 200});
    Label* label = ui::AddLabel(caption, "Still", 80, BLUE);

    EXPECT_TRUE(renderer->RenderFrameIfChanged());
    EXPECT_FALSE(renderer->RenderFrameIfChanged());
    EXPECT_FALSE(renderer->RenderFrameIfChanged());
    // The pixels of the skipped frames are those of the frame drawn.
    auto still = renderer->ReadPixels();
    ASSERT_TRUE(still);
    EXPECT_EQ(At(*still, {350, 960}), (Rgb{255, 0, 0}));

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"colour", [&] { box->color = GREEN; }},
        {"position", [&] { box->node()->rect.anchoredPosition.x += 1; }},
        {"text", [&] { label->SetText("Moved"); }},
        {"hidden", [&] { caption->SetActive(false); }},
        {"lost picture", [&] { renderer->Invalidate(); }},
        {"drawn over", [&] { renderer->Clear(BLUE); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_TRUE(renderer->RenderFrameIfChanged());
        EXPECT_FALSE(renderer->RenderFrameIfChanged());
    }
    auto after = renderer->ReadPixels();
    ASSERT_TRUE(after);
    EXPECT_EQ(At(*after, {310, 960}), (Rgb{0, 255, 0}));
    EXPECT_EQ(At(*after, {50, 960}), (Rgb{255, 255, 255}));   // drawn over, then drawn again

    // Through the frame loop: a still frame draws nothing, a moving one does.
    Renderer::SetCurrent(renderer.get());
    host.Step();
    const auto drawn = renderer->framesDrawn();
    host.Step(3);
    EXPECT_EQ(renderer->framesDrawn(), drawn);
    box->node()->rect.anchoredPosition.y += 5;
    host.Step();
    EXPECT_EQ(renderer->framesDrawn(), drawn + 1);
    Renderer::SetCurrent(nullptr);
}

TEST_F(RendererTest, AHeadlessScreenshotIsAPngOfTheCanvas) {
    RegisterGalleryScene();
    ASSERT_TRUE(SceneManager::Load("gallery"));
    host.Step(5);
    renderer->RenderFrame();
    auto dir = std::filesystem::temp_directory_path() / ("tessaly_shot_" + std::to_string(::getpid()));
    auto file = dir / "gallery.png";
    ASSERT_TRUE(renderer->SaveScreenshot(file));
    auto bytes = Files::ReadAll(file);
    ASSERT_TRUE(bytes);
    auto png = DecodePng(*bytes);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 1080);
    EXPECT_EQ(png->height, 1920);
    std::set<unsigned> colours;
    for (size_t i = 0; i < png->rgba.size(); i += 4 * 97)
        colours.insert(png->rgba[i] | (png->rgba[i + 1] << 8) | (png->rgba[i + 2] << 16));
    EXPECT_GT(colours.size(), 50u);   // pictures and text, not a blank frame
    // Compressed: a tenth of the raw pixels or less.
    EXPECT_LT(bytes->size(), png->rgba.size() / 10);
    std::filesystem::remove_all(dir);
}

// The pixels of `text` drawn white on black in a label of `font` (null: the Latin default).
std::vector<unsigned char> TextPixels(Renderer& renderer, const std::string& text, const char* font) {
    Node* back = ui::MakeStretched("back", nullptr);
    ui::AddImage(back, nullptr, Color{0, 0, 0, 1});
    Node* box = ui::MakeNode("box", back, {540, 960}, {1000, 200});
    ui::AddLabel(box, text, 80, WHITE, font, font != nullptr);
    renderer.RenderFrame();
    auto img = renderer.ReadPixels();
    Node::Destroy(back);
    World::FlushDestroyed();
    return img ? img->rgba : std::vector<unsigned char>{};
}

// A glyph the label's font lacks comes from the next font that has it: Persian in an English
// label reads as its own letters (not as the same row of boxes), Latin in a Persian label draws
// in the Latin display font, and an emoji draws in colour.
TEST_F(RendererTest, GlyphsMissingFromTheLabelsFontComeFromTheFallbackFonts) {
    ASSERT_NE(renderer, nullptr);
    const std::string persianA = "سلام دنیا", persianB = "بازی خوبه", latin = "D F J K 30";
    Fonts::SetFallbacks({.arabic = "", .latin = "", .emoji = "", .wide = ""});
    const auto boxesA = TextPixels(*renderer, persianA, nullptr);
    const auto boxesB = TextPixels(*renderer, persianB, nullptr);
    const auto persianLatin = TextPixels(*renderer, latin, "Font/binama");
    Fonts::SetFallbacks({});
    ASSERT_FALSE(boxesA.empty());
    ASSERT_TRUE(boxesA == boxesB) << "the fixture: without fallbacks both draw as the same boxes";

    const auto drawnA = TextPixels(*renderer, persianA, nullptr);
    EXPECT_TRUE(drawnA != TextPixels(*renderer, persianB, nullptr))
        << "two Persian texts of the same length draw alike: missing-glyph boxes";
    EXPECT_TRUE(drawnA != boxesA);
    EXPECT_TRUE(TextPixels(*renderer, latin, "Font/binama") != persianLatin)
        << "Latin letters and digits in a Persian label draw in the Latin display font";

    const auto emoji = TextPixels(*renderer, "\xF0\x9F\x8D\x8E", nullptr);   // a red apple
    int coloured = 0;
    for (size_t i = 0; i + 3 < emoji.size(); i += 4) {
        const int r = emoji[i], g = emoji[i + 1], b = emoji[i + 2];
        if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;
    }
    EXPECT_GT(coloured, 200) << "the emoji draws in colour";
}

// A fallback font that comes after the start (a browser fetches the large ones once the first frame
// shows): until it is there its glyphs are boxes; once it is, the labels already shown draw them.
TEST_F(RendererTest, AFallbackFontThatArrivesLaterDrawsInTheLabelsAlreadyShown) {
    ASSERT_NE(renderer, nullptr);
    const std::filesystem::path late = Fonts::AssetsDirectory() / "Font" / "late-emoji-test.ttf";
    std::filesystem::remove(late);
    Fonts::SetFallbacks({.emoji = "Font/late-emoji-test"});
    Node* back = ui::MakeStretched("back", nullptr);
    ui::AddImage(back, nullptr, Color{0, 0, 0, 1});
    Node* box = ui::MakeNode("box", back, {540, 960}, {1000, 200});
    ui::AddLabel(box, "\xF0\x9F\x8D\x8E", 80, WHITE, nullptr, false);   // a red apple
    auto colouredPixels = [&] {
        renderer->RenderFrame();
        auto img = renderer->ReadPixels();
        int coloured = 0;
        for (size_t i = 0; img && i + 3 < img->rgba.size(); i += 4) {
            const int r = img->rgba[i], g = img->rgba[i + 1], b = img->rgba[i + 2];
            if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;
        }
        return coloured;
    };
    EXPECT_LT(colouredPixels(), 20) << "without its font the emoji is a box";
    std::filesystem::copy_file(Fonts::AssetsDirectory() / "Font" / "emoji.ttf", late);
    EXPECT_LT(colouredPixels(), 20) << "a font found missing is not looked for on every glyph";
    Fonts::ForgetMissing();
    EXPECT_GT(colouredPixels(), 200) << "the label shown before draws the emoji from the font now there";
    Node::Destroy(back);
    World::FlushDestroyed();
    Fonts::SetFallbacks({});
    Fonts::Clear();
    std::filesystem::remove(late);
}

TEST(PngTest, EncodesAndDecodesRgba) {
    PngImage img;
    img.width = 300;
    img.height = 70;
    for (int i = 0; i < img.width * img.height; ++i)
        img.rgba.insert(img.rgba.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), 7, 255});
    std::string bytes = EncodePng(img);
    ASSERT_EQ(bytes.substr(1, 3), "PNG");
    auto back = DecodePng(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 300);
    EXPECT_EQ(back->height, 70);
    EXPECT_EQ(back->rgba, img.rgba);
    bytes[bytes.size() / 2] ^= 0x40;   // a damaged file is refused (checksums)
    EXPECT_FALSE(DecodePng(bytes));
    EXPECT_EQ(Crc32(reinterpret_cast<const unsigned char*>("123456789"), 9), 0xCBF43926u);
}

} // namespace
} // namespace engine::test
