#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace tessaly {

struct ButtonClass;
class GamePage;

// An input source that plays like a perfect player: it presses the start button, touches each
// tile once (where no other tile covers it) when its lower edge reaches the judge line, holds a
// stretched tile (following it down) until its upper end has passed the line, and never touches
// an empty lane.
class AutoPlayer : public engine::InputSource {
public:
    // The judge line, as a share of the play area's height from the bottom.
    static constexpr float JUDGE_LINE = 0.3f;

    AutoPlayer();
    ~AutoPlayer() override;
    AutoPlayer(const AutoPlayer&) = delete;
    AutoPlayer& operator=(const AutoPlayer&) = delete;

    void Poll() override;

    // Where a finger touches this tile and no other: the lowest free stretch of it on screen, or
    // a point low on the tile when other tiles cover all of it. (The lane keys touch there too.)
    static engine::Vec2 TouchPointOn(const GamePage& page, const ButtonClass& record);

private:
    struct Hold {
        std::weak_ptr<ButtonClass> record;
        int finger;
    };
    struct Release {
        int finger;
        engine::Vec2 position;
        std::weak_ptr<ButtonClass> record;   // the tapped tile, none for a button
    };
    // A touch point takes this much of the tile's free stretch above its lower end.
    static constexpr float MARGIN = 24.0f;
    // A free stretch shorter than this is no place for a finger.
    static constexpr float MIN_FREE = 2.0f;
    // A point on the tile that no other tile covers, if there is one on screen.
    static std::optional<engine::Vec2> FreePointOn(const GamePage& page, const ButtonClass& record);
    int TakeFinger();
    void GiveBack(int finger);
    bool AlreadyPressed(const std::shared_ptr<ButtonClass>& record);

    std::vector<std::weak_ptr<ButtonClass>> _pressed;
    std::vector<Hold> _holds;
    std::vector<Release> _releases;
    std::vector<int> _freeFingers;
    int _nextFinger = 100;
    long long _startPressedFrame = -100;
};

} // namespace tessaly
