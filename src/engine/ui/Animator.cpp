#include "engine/ui/Animator.h"

#include <cmath>

namespace engine {

namespace {
constexpr float PI = 3.14159265358979f;
}

std::shared_ptr<AnimationController> AnimationController::Pulse(float period, float amount) {
    auto c = std::make_shared<AnimationController>();
    c->kind = Kind::Pulse;
    c->name = "pulse";
    c->duration = period;
    c->from = 1;
    c->to = 1 + amount;
    c->loop = true;
    return c;
}

std::shared_ptr<AnimationController> AnimationController::Fade(float duration, float from, float to, bool loop) {
    auto c = std::make_shared<AnimationController>();
    c->kind = Kind::Fade;
    c->name = "fade";
    c->duration = duration;
    c->from = from;
    c->to = to;
    c->loop = loop;
    return c;
}

std::shared_ptr<AnimationController> AnimationController::Spin(float degreesPerSecond) {
    auto c = std::make_shared<AnimationController>();
    c->kind = Kind::Spin;
    c->name = "spin";
    c->degreesPerSecond = degreesPerSecond;
    c->loop = true;
    return c;
}

void Animator::SetController(std::shared_ptr<AnimationController> controller) {
    _controller = std::move(controller);
    _time = 0;
}

void Animator::Advance(float deltaTime) {
    if (enabled && _controller) _time += deltaTime;
}

namespace {
// 0..1 progress of a cycle: a one-shot animation stops at 1, a looping pulse or fade goes there
// and back.
float Phase(const AnimationController& c, float time) {
    float d = c.duration > 0 ? c.duration : 1;
    if (!c.loop) return Clamp01(time / d);
    return 0.5f - 0.5f * std::cos(2 * PI * time / d);
}
} // namespace

Vec2 Animator::Scale() const {
    if (!enabled || !_controller || _controller->kind != AnimationController::Kind::Pulse) return {1, 1};
    float s = Lerp(_controller->from, _controller->to, Phase(*_controller, _time));
    return {s, s};
}

float Animator::Alpha() const {
    if (!enabled || !_controller || _controller->kind != AnimationController::Kind::Fade) return 1;
    return Clamp01(Lerp(_controller->from, _controller->to, Phase(*_controller, _time)));
}

float Animator::Rotation() const {
    if (!enabled || !_controller || _controller->kind != AnimationController::Kind::Spin) return 0;
    return std::fmod(_controller->degreesPerSecond * _time, 360.f);
}

} // namespace engine
