#include "engine/ui/Animator.h"

#include <cmath>

namespace engine {

namespace {
constexpr float PI = 3.14159265358979f;
}

namespace {
// A controller of one kind over `duration` seconds, its range `from` to `to`.
std::shared_ptr<AnimationController> Make(AnimationController::Kind kind, const char* name, float duration,
                                          float from, float to, bool loop) {
    auto c = std::make_shared<AnimationController>();
    c->kind = kind;
    c->name = name;
    c->duration = duration;
    c->from = from;
    c->to = to;
    c->loop = loop;
    return c;
}
} // namespace

std::shared_ptr<AnimationController> AnimationController::Pulse(float period, float amount) {
    return Make(Kind::Pulse, "pulse", period, 1, 1 + amount, true);
}

std::shared_ptr<AnimationController> AnimationController::Fade(float duration, float from, float to, bool loop) {
    return Make(Kind::Fade, "fade", duration, from, to, loop);
}

std::shared_ptr<AnimationController> AnimationController::Spin(float degreesPerSecond) {
    auto c = Make(Kind::Spin, "spin", 1, 1, 1.1f, true);
    c->degreesPerSecond = degreesPerSecond;
    return c;
}

std::shared_ptr<AnimationController> AnimationController::Pop(float duration, float amount, float alphaFrom,
                                                             float alphaTo) {
    auto c = Make(Kind::Pop, "pop", duration, 1, 1 + amount, false);
    c->alphaFrom = alphaFrom;
    c->alphaTo = alphaTo;
    return c;
}

std::shared_ptr<AnimationController> AnimationController::Slide(Vec2 shift, float duration, float delay) {
    auto c = Make(Kind::Slide, "slide", duration, 0, 1, false);
    c->shift = shift;
    c->delay = delay;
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

namespace {
// A slide's progress, eased out: fast at first, settling into place.
float SlideIn(const AnimationController& c, float time) {
    const float t = Clamp01((time - c.delay) / (c.duration > 0 ? c.duration : 1));
    const float rest = 1 - t;
    return 1 - rest * rest * rest;
}
} // namespace

Vec2 Animator::Scale() const {
    if (!enabled || !_controller) return {1, 1};
    const AnimationController& c = *_controller;
    float s = 1;
    if (c.kind == AnimationController::Kind::Pulse) s = Lerp(c.from, c.to, Phase(c, _time));
    else if (c.kind == AnimationController::Kind::Pop) s = Lerp(c.from, c.to, std::sin(PI * Phase(c, _time)));
    return {s, s};
}

float Animator::Alpha() const {
    if (!enabled || !_controller) return 1;
    const AnimationController& c = *_controller;
    if (c.kind == AnimationController::Kind::Fade) return Clamp01(Lerp(c.from, c.to, Phase(c, _time)));
    if (c.kind == AnimationController::Kind::Pop) return Clamp01(Lerp(c.alphaFrom, c.alphaTo, Phase(c, _time)));
    if (c.kind == AnimationController::Kind::Slide) return SlideIn(c, _time);
    return 1;
}

Vec2 Animator::Offset() const {
    if (!enabled || !_controller || _controller->kind != AnimationController::Kind::Slide) return {0, 0};
    return _controller->shift * (1 - SlideIn(*_controller, _time));
}

bool Animator::finished() const {
    if (!_controller) return true;
    if (_controller->loop) return false;
    const float extra = _controller->kind == AnimationController::Kind::Slide ? _controller->delay : 0;
    return _time >= _controller->duration + extra;
}

float Animator::Rotation() const {
    if (!enabled || !_controller || _controller->kind != AnimationController::Kind::Spin) return 0;
    return std::fmod(_controller->degreesPerSecond * _time, 360.f);
}

} // namespace engine
