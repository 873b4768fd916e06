#include "game/shell/SceneLoader.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/routine/Time.h"
#include "engine/platform/Log.h"
#include "engine/ui/Image.h"
#include "game/shell/SharedResources.h"

namespace tessaly {

std::string SceneLoader::SceneNameOf(std::string sceneName) {
    static const std::string prefix = "playground_";
    for (size_t at; (at = sceneName.find(prefix)) != std::string::npos;) sceneName.erase(at, prefix.size());
    return sceneName;
}

float SceneLoader::SmoothStep(float from, float to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    float u = 3 * t * t - 2 * t * t * t;
    return from + (to - from) * u;
}

engine::Routine SceneLoader::AsynchronousLoad(std::string sceneName) {
    SharedResources* shell = SharedResources::sharedResources;
    std::string scene = SceneNameOf(std::move(sceneName));
    auto load = engine::SceneManager::LoadAsync(scene);
    if (!load) {
        engine::Log::Error("no scene named \"" + scene + "\" to load");
        co_return;
    }
    load->allowSceneActivation = false;
    // The fader belongs to the shell, which owns this routine, so it outlives every step.
    engine::Node* canvas = shell ? shell->sceneFaderCanvas : nullptr;
    engine::Image* fader = shell ? shell->sceneFader : nullptr;

    // Each phase reads the fader's colour once and counts on its own copy: another load may be
    // fading the same fader at the same time, and its writes must not lengthen or cut this fade.
    if (canvas) canvas->SetActive(true);
    double start = engine::Time::time;
    if (fader) {
        engine::Color color = fader->color;
        while (std::fabs(color.a - 1) > 0.01f) {
            color.a = SmoothStep(0, 1, static_cast<float>((engine::Time::time - start) / FADE_IN_SECONDS));
            fader->color = color;
            co_await engine::NextFrame{};
        }
    }
    while (!load->isDone()) {
        if (load->progress() >= 0.9f) load->allowSceneActivation = true;
        co_await engine::NextFrame{};
    }
    start = engine::Time::time;
    if (fader) {
        engine::Color color = fader->color;
        while (std::fabs(color.a) > 0.01f) {
            color.a = SmoothStep(1, 0, static_cast<float>((engine::Time::time - start) / FADE_OUT_SECONDS));
            fader->color = color;
            co_await engine::NextFrame{};
        }
    }
    if (canvas) canvas->SetActive(false);
}

} // namespace tessaly
