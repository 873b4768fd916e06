// The parts of Utilities that use the engine's widgets and pictures.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/routine/Time.h"
#include "engine/platform/Log.h"
#include "engine/render/Png.h"
#include "engine/ui/Label.h"
#include "engine/ui/Slider.h"
#include "engine/render/Sprite.h"
#include "game/state/LocalizationManager.h"
#include "game/shell/SceneLoader.h"
#include "game/shell/UtilitiesLerp.h"

namespace tessaly {

namespace {
int CountAt(double start, int oldCoins, int newCoins) {
    float t = static_cast<float>((engine::Time::time - start) * Utilities::Lerp::RATE_PER_SECOND);
    // Single precision holds whole numbers exactly only up to 2^24: a larger balance would never
    // reach its target (and the count would never end), and one near the int limits would round
    // out of range. So the count ends exactly on the target and stays between its two ends.
    if (t >= 1) return newCoins;
    float v = SceneLoader::SmoothStep(static_cast<float>(oldCoins), static_cast<float>(newCoins), t);
    double low = std::min(oldCoins, newCoins);
    double high = std::max(oldCoins, newCoins);
    return static_cast<int>(std::clamp(static_cast<double>(v), low, high));
}
} // namespace

engine::Routine Utilities::Lerp::LerpTextValue(engine::Label* coins, int oldCoins, int newCoins, bool isSigned) {
    double start = engine::Time::time;
    int shown = -1;
    const std::string& font = LocalizationManager::GetLocalizedFontNumber();
    if (font.empty())
        coins->SetFont(static_cast<engine::Font*>(nullptr));
    else
        coins->SetFont(font);
    while (shown != newCoins) {
        shown = CountAt(start, oldCoins, newCoins);
        coins->SetText(isSigned ? LocalizationManager::GetLocalizedSignedNumber(shown)
                                : LocalizationManager::GetLocalizedNumber(shown));
        co_await engine::NextFrame{};
    }
}

engine::Routine Utilities::Lerp::LerpSliderValue(engine::Slider* slider, int oldCoins, int newCoins) {
    double start = engine::Time::time;
    int shown = -1;
    while (shown != newCoins) {
        shown = CountAt(start, oldCoins, newCoins);
        slider->SetValue(static_cast<float>(shown));
        co_await engine::NextFrame{};
    }
}

Bytes Utilities::GetSpriteBytes(const engine::Sprite& sprite) {
    try {
        int w = static_cast<int>(std::lround(sprite.nativeSize().x));
        int h = static_cast<int>(std::lround(sprite.nativeSize().y));
        if (w <= 0 || h <= 0) throw std::invalid_argument("picture " + sprite.name() + " has no pixels");
        engine::PngImage image{w, h, sprite.Rasterize(w, h)};
        std::string png = engine::EncodePng(image);
        return Bytes(png.begin(), png.end());
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("GetSpriteBytes: ") + e.what());
        throw;
    }
}

} // namespace tessaly
