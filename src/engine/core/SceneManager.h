#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {

// The progress of a background scene load. Progress stops at 0.9 while activation is held back,
// as the player's loading screen expects; it reads 1 and isDone once the scene is active.
class AsyncOperation {
public:
    float progress() const { return _progress; }
    bool isDone() const { return _done; }
    bool allowSceneActivation = true;

private:
    friend class SceneManager;
    std::string _scene;
    float _progress = 0;
    bool _done = false;
    int _framesLoading = 0;
};

// Scenes are builder functions registered by name. Activating a scene destroys every root not kept
// across loads, then runs the builder, then wakes the new nodes' behaviours.
//
// Loads run one after another in the order they were asked for: a load asked for while another is
// still pending waits for it, and starts loading only in the frame after the earlier scene became
// active, so that every requested scene gets its Start before the next one replaces it.
class SceneManager {
public:
    using Builder = std::function<void()>;

    static void Register(const std::string& name, Builder builder);
    static bool IsRegistered(const std::string& name);
    // Queues a load; the activation happens in a later frame, once allowed and once every earlier
    // load is done. Null when unknown.
    static std::shared_ptr<AsyncOperation> LoadAsync(const std::string& name);
    // Replaces the current scene now (start-up and tests).
    static bool Load(const std::string& name);
    static const std::string& ActiveSceneName() { return _active; }

    // Frame loop: advances pending loads and activates the ready one.
    static void ProcessLoads();
    static void Reset();

private:
    static void Activate(const std::string& name);
    static inline std::map<std::string, Builder> _builders;
    static inline std::string _active;
    static inline std::deque<std::shared_ptr<AsyncOperation>> _pending;   // oldest first
};

} // namespace engine
