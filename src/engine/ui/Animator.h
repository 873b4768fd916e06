#pragma once
#include <memory>
#include <string>

#include "engine/ui/WidgetUpkeep.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Drawable.h"

namespace engine {

// An animation a node can play: a pulse of its scale, a fade of its (and its children's)
// opacity, a spin, or a pop: one swell of the scale from 1 to `to` and back to 1 while the
// opacity goes from `alphaFrom` to `alphaTo`; or a slide: after `delay`, the node eases from
// `shift` away to its place while it fades in. Shared between the animators that use it.
class AnimationController {
public:
    enum class Kind { Pulse, Fade, Spin, Pop, Slide };

    Kind kind = Kind::Pulse;
    std::string name;
    float duration = 1;      // seconds per cycle
    bool loop = true;
    float from = 1;          // Pulse: scale range; Fade: alpha range
    float to = 1.1f;
    float degreesPerSecond = 180;   // Spin
    float alphaFrom = 1;            // Pop: opacity range
    float alphaTo = 1;
    Vec2 shift{0, 0};               // Slide: where the node starts, relative to its place
    float delay = 0;                // Slide: seconds before it moves

    // One-shot: the node eases in from `shift` over `duration` after `delay` seconds.
    static std::shared_ptr<AnimationController> Slide(Vec2 shift, float duration = 0.35f, float delay = 0);

    static std::shared_ptr<AnimationController> Pulse(float period = 0.8f, float amount = 0.08f);
    static std::shared_ptr<AnimationController> Fade(float duration = 0.3f, float from = 1, float to = 0,
                                                     bool loop = false);
    static std::shared_ptr<AnimationController> Spin(float degreesPerSecond = 180);
    // One-shot: the scale peaks at 1 + `amount` halfway and is back at 1 after `duration`.
    static std::shared_ptr<AnimationController> Pop(float duration = 0.2f, float amount = 0.1f, float alphaFrom = 1,
                                                    float alphaTo = 1);
};

// The animation slot of a node. While enabled and holding a controller it advances with the
// frame time and changes how the node is drawn (scale, opacity, rotation); the node's layout is
// left alone, so the hit test does not move. Setting a controller starts it from the beginning.
class Animator : public Cloneable<Animator>, public DrawEffect, public WidgetUpkeep {
public:
    Kind upkeepKind() const override { return Kind::Animator; }
    std::shared_ptr<AnimationController> runtimeAnimatorController() const { return _controller; }
    void SetController(std::shared_ptr<AnimationController> controller);
    void Clear() { SetController(nullptr); }
    float time() const { return _time; }

    void Advance(float deltaTime);
    // The current visual effect.
    Vec2 Scale() const override;
    float Alpha() const override;
    float Rotation() const override;
    Vec2 Offset() const override;
    // A one-shot animation has reached its end (or there is none).
    bool finished() const;

private:
    std::shared_ptr<AnimationController> _controller;
    float _time = 0;
};

} // namespace engine
