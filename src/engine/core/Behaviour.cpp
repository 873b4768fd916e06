#include "engine/core/Behaviour.h"

namespace engine {

RoutineHandle Behaviour::StartRoutine(Routine routine) {
    return engine::StartRoutine(std::move(routine), node());
}

} // namespace engine
