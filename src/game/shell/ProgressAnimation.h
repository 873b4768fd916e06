#pragma once
#include "engine/core/Behaviour.h"

namespace engine {
class RectTransform;
}

namespace tessaly {

// A spinner: turns its own rectangle about the axis facing the viewer.
class ProgressAnimation : public engine::Cloneable<ProgressAnimation, engine::Behaviour> {
public:
    float rotateSpeed = 200;   // degrees per second

    void Start() override;
    void Update() override;

private:
    engine::RectTransform* _rectComponent = nullptr;
};

} // namespace tessaly
