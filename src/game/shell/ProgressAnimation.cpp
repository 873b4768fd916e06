#include "game/shell/ProgressAnimation.h"

#include "engine/core/Node.h"
#include "engine/routine/Time.h"

namespace tessaly {

void ProgressAnimation::Start() { _rectComponent = &node()->rect; }

void ProgressAnimation::Update() {
    if (!_rectComponent) return;
    _rectComponent->localRotation += rotateSpeed * engine::Time::deltaTime;
}

} // namespace tessaly
