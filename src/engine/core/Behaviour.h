#pragma once
#include "engine/core/Component.h"
#include "engine/routine/Routine.h"

namespace engine {

// A component with a life cycle, driven by the frame loop:
//  Awake    once, when the node is first active in a loaded scene (after its scene or copy is built)
//  Start    once, before the first Update
//  Update   every frame while the node is active in the hierarchy and the behaviour is enabled
//  OnDestroy once, when the node is destroyed (also at scene unload)
// Behaviours update in the order they were created.
class Behaviour : public Component {
public:
    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDestroy() {}

    // Starts a routine owned by this behaviour's node: it ends when the node is destroyed.
    RoutineHandle StartRoutine(Routine routine);

private:
    friend class World;
    bool _awoken = false;
    bool _started = false;
    bool _destroyed = false;
    unsigned long long _order = 0;
};

} // namespace engine
