#include "engine/render/Sprite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "engine/platform/Log.h"
#include "engine/render/Shapes.h"

namespace engine {

Sprite::Sprite(std::string name, Vec2 nativeSize, Painter paint, float border)
    : _name(std::move(name)), _nativeSize(nativeSize), _paint(std::move(paint)), _border(border) {}

std::unique_ptr<Sprite> Sprite::PlainWhite(std::string name, Vec2 nativeSize) {
    auto sprite = std::make_unique<Sprite>(std::move(name), nativeSize, [](std::vector<unsigned char>& rgba, int, int) {
        std::fill(rgba.begin(), rgba.end(), 255);
    });
    sprite->_plain = true;
    return sprite;
}

std::vector<unsigned char> Sprite::Rasterize(int w, int h) const {
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4, 0);
    if (_paint && w > 0 && h > 0) _paint(rgba, w, h);
    return rgba;
}

namespace {

using namespace shapes;

using Table = std::map<std::string, std::unique_ptr<Sprite>, std::less<>>;

void Add(Table& t, std::string name, Vec2 size, std::function<void(Canvas&)> paint, float border = 0) {
    t[name] = std::make_unique<Sprite>(name, size, Painting(std::move(paint)), border);
}

Table& Registry() {
    static Table table = [] {
        Table t;
        // Plain white, for coloured rectangles.
        t["white"] = Sprite::PlainWhite("white", Vec2{8, 8});
        // Rounded tile: white, tinted by the image colour; sliced so any height keeps its corners.
        t["tile"] = std::make_unique<Sprite>("tile", Vec2{64, 64}, [](std::vector<unsigned char>& rgba, int w, int h) {
            Canvas cv(rgba, w, h);
            float ax = w / static_cast<float>(std::min(w, h)), ay = h / static_cast<float>(std::min(w, h));
            cv.Fill(Box({0.5f, 0.5f}, {ax * 0.5f - 0.02f, ay * 0.5f - 0.02f}, 0.4f), Hex(0xFFFFFF));
        }, 24);
        // Panel: a rounded box with a soft top light, for dialogs and cards.
        t["panel"] = std::make_unique<Sprite>("panel", Vec2{96, 96}, [](std::vector<unsigned char>& rgba, int w, int h) {
            Canvas cv(rgba, w, h);
            float ax = w / static_cast<float>(std::min(w, h)), ay = h / static_cast<float>(std::min(w, h));
            cv.Fill(Box({0.5f, 0.5f}, {ax * 0.5f - 0.01f, ay * 0.5f - 0.01f}, 0.35f), Hex(0xFFFFFF));
            cv.Fill(Box({0.5f, 0.5f}, {ax * 0.5f - 0.06f, ay * 0.5f - 0.06f}, 0.3f), Hex(0xF2F2F2));
        }, 36);
        Add(t, "circle", {64, 64}, [](Canvas& cv) { cv.Fill(Circle({0.5f, 0.5f}, 0.48f), Hex(0xFFFFFF)); });
        Add(t, "ring", {64, 64}, [](Canvas& cv) { cv.Fill(Ring({0.5f, 0.5f}, 0.42f, 0.1f), Hex(0xFFFFFF)); });
        return t;
    }();
    return table;
}

} // namespace

const Sprite* Sprite::Named(std::string_view name) {
    auto& t = Registry();
    auto it = t.find(name);
    if (it == t.end()) {
        Log::Warning("Sprite not found: " + std::string(name));
        return nullptr;
    }
    return it->second.get();
}

std::vector<std::string> Sprite::Names() {
    std::vector<std::string> names;
    for (auto& [name, sprite] : Registry()) names.push_back(name);
    return names;
}

const Sprite* Sprite::Register(std::unique_ptr<Sprite> sprite) {
    if (!sprite) return nullptr;
    auto* raw = sprite.get();
    Registry()[sprite->name()] = std::move(sprite);
    return raw;
}

} // namespace engine
