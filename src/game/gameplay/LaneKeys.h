#pragma once
#include <array>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/input/Input.h"
#include "game/gameplay/GameRules.h"
#include "game/gameplay/KeyBindings.h"

namespace engine {
class Node;
}

namespace tessaly {

struct ButtonClass;

// The keyboard's lanes on the game page. A lane's key going down touches that lane where its
// lowest tile on screen is (the lowest one not touched yet; a key cannot aim), or the lane's
// centre when the lane has none, which is a wrong tap as a finger there would be. While the key
// is held the touch follows its tile down, so holding the key holds a stretched tile; letting go
// lifts it. The lane lights while its key is held. The keys come from KeyBindings when the page
// starts. Each lane touches with a finger of its own, KEY_FINGER + lane.
class LaneKeys : public engine::Cloneable<LaneKeys, engine::Behaviour>,
                 public engine::KeyListener,
                 public engine::InputSource {
public:
    static constexpr int KEY_FINGER = 1 << 20;

    // Lit while the lane's key is held (configured with the scene).
    std::array<engine::Node*, GameRules::LANES> lights{};

    void Awake() override;
    void OnDestroy() override;

    void OnKey(const std::string& key, bool down) override;
    void Poll() override;

    const KeyBindings::Keys& keys() const { return _keys; }

private:
    struct Held {
        bool down = false;
        engine::Vec2 at;
        std::weak_ptr<ButtonClass> tile;   // the tile the key touched, none on an empty lane
    };
    void Release(int lane, bool cancel);

    KeyBindings::Keys _keys = KeyBindings::Defaults();
    std::array<Held, GameRules::LANES> _held{};
    bool _listening = false;
};

} // namespace tessaly
