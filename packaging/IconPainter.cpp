#include "packaging/IconPainter.h"

#include "engine/render/Shapes.h"

namespace tessaly::packaging {

void PaintAppIcon(std::vector<unsigned char>& rgba, int size) {
    using namespace engine::shapes;
    rgba.assign(static_cast<size_t>(size) * size * 4, 0);
    Canvas cv(rgba, size, size);

    // The board: a rounded square with a soft shadow below it, in the game page's colours.
    const P centre{0.5f, 0.5f};
    const P half{0.44f, 0.44f};
    const float corner = 0.1f;
    cv.Fill(Box({0.5f, 0.515f}, {0.445f, 0.445f}, corner), Hex(0x000000, 0.22f));
    cv.Fill(Box(centre, half, corner), Hex(0xF4F1EA), 0.02f, -0.04f);

    // Four lanes between three thin rules.
    const float left = centre.x - half.x;
    const float lane = 2 * half.x / 4;
    for (int i = 1; i < 4; ++i) {
        float x = left + lane * i;
        cv.Fill(Box({x, 0.5f}, {0.006f, half.y - 0.004f}), Hex(0xD9D3C7));
    }

    // Tiles: dark ones on their way down and a grey one the player has just tapped; the board's
    // rounded corners clip them.
    const Sdf board = Box(centre, {half.x - 0.012f, half.y - 0.012f}, corner - 0.012f);
    auto tile = [&](int column, float top, float bottom) {
        float x = left + lane * (column + 0.5f);
        Sdf t = Box({x, (top + bottom) / 2}, {lane / 2 - 0.012f, (bottom - top) / 2}, 0.025f);
        return Subtract(t, Subtract(Box(centre, {1, 1}), board));
    };
    cv.Fill(tile(1, 0.0f, 0.34f), Hex(0x2A2D36), 0, -0.25f);
    cv.Fill(tile(3, 0.24f, 0.62f), Hex(0x2A2D36), 0, -0.25f);
    cv.Fill(tile(0, 0.5f, 0.86f), Hex(0x2A2D36), 0, -0.25f);
    cv.Fill(tile(2, 0.62f, 1.0f), Hex(0x9E9E9C));

    // The tap: a red ring where the finger met the grey tile.
    const float tapX = left + lane * 2.5f;
    cv.Fill(Ring({tapX, 0.78f}, 0.075f, 0.028f), Hex(0xD9383F));
    cv.Fill(Circle({tapX, 0.78f}, 0.028f), Hex(0xD9383F));
}

} // namespace tessaly::packaging
