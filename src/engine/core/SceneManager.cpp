#include "engine/core/SceneManager.h"

#include "engine/core/World.h"
#include "engine/platform/Log.h"

namespace engine {

void SceneManager::Register(const std::string& name, Builder builder) {
    _builders[name] = std::move(builder);
}

bool SceneManager::IsRegistered(const std::string& name) {
    return _builders.count(name) > 0;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadAsync(const std::string& name) {
    if (!IsRegistered(name)) {
        Log::Error("scene '" + name + "' is not registered");
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    op->_scene = name;
    _pending.push_back(op);
    return op;
}

bool SceneManager::Load(const std::string& name) {
    if (!IsRegistered(name)) {
        Log::Error("scene '" + name + "' is not registered");
        return false;
    }
    Activate(name);
    return true;
}

void SceneManager::ProcessLoads() {
    if (_pending.empty()) return;
    // Only the oldest load moves; the ones behind it wait at progress 0.
    auto op = _pending.front();
    // Building a scene is quick; one frame of loading stands for the background work.
    if (op->_framesLoading++ == 0) {
        op->_progress = 0.9f;
        return;
    }
    if (!op->allowSceneActivation) return;
    _pending.pop_front();
    Activate(op->_scene);
    op->_progress = 1;
    op->_done = true;
}

void SceneManager::Activate(const std::string& name) {
    World::UnloadScene();
    _active = name;
    Builder builder = _builders[name];   // a copy: the builder may register scenes
    ++World::_building;
    try {
        builder();
    } catch (const std::exception& e) {
        Log::Error("building scene '" + name + "' failed: " + e.what());
    }
    --World::_building;
    World::AwakePending();
}

void SceneManager::Reset() {
    _builders.clear();
    _active.clear();
    _pending.clear();
}

} // namespace engine
