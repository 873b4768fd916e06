#pragma once
#include "engine/core/Component.h"

namespace engine {

// Clips the node's children to its rectangle, in drawing and in the hit test (a scroll view's
// viewport).
class RectMask : public Cloneable<RectMask> {};

} // namespace engine
