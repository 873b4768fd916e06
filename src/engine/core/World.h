#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/Node.h"

namespace engine {

class Behaviour;

// Owns every root node and drives behaviours. One per process; the frame loop calls it.
class World {
public:
    static const std::vector<std::unique_ptr<Node>>& roots() { return _roots; }

    // Frame loop steps.
    static void AwakePending();          // wakes behaviours of nodes now active in a loaded scene
    static void StartAndUpdate();        // Start the new, then Update every active behaviour
    static void FlushDestroyed();        // end-of-frame destruction

    // Destroys every root not kept across loads (scene activation).
    static void UnloadScene();
    // Destroys everything (tests, shutdown).
    static void Clear();
    static int currentScene() { return _scene; }

private:
    friend class Node;
    friend class Behaviour;
    friend class SceneManager;
    static void AddRoot(std::unique_ptr<Node> node);
    static std::unique_ptr<Node> TakeRoot(Node* node);
    static void Track(Behaviour* behaviour);
    static void DestroyNow(Node* node);   // calls OnDestroy on the subtree, ends owned routines

    // Deliberately never freed: nodes still alive when the process exits must not be torn down
    // after the systems their components talk to (the mixer, the log) are gone. Engine::Reset is
    // the orderly way out.
    static inline std::vector<std::unique_ptr<Node>>& _roots = *new std::vector<std::unique_ptr<Node>>;
    static inline std::vector<Behaviour*>& _behaviours = *new std::vector<Behaviour*>;   // creation order
    static inline std::vector<Behaviour*>& _unawoken = *new std::vector<Behaviour*>;
    static inline unsigned long long _nextOrder = 0;
    static inline int _scene = 0;
    static inline bool _destroyQueued = false;
    static inline int _building = 0;   // while a scene builder runs, Awake waits for the whole scene
};

} // namespace engine
