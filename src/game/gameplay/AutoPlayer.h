#pragma once
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace tessaly {

struct ButtonClass;

// An input source that plays like a perfect player: it presses the start button, touches each
// tile once its lower edge reaches the judge line, holds a stretched tile (following it down)
// until its upper end has passed the line, and never touches an empty lane.
class AutoPlayer : public engine::InputSource {
public:
    // The judge line, as a share of the play area's height from the bottom.
    static constexpr float JUDGE_LINE = 0.3f;

    AutoPlayer();
    ~AutoPlayer() override;
    AutoPlayer(const AutoPlayer&) = delete;
    AutoPlayer& operator=(const AutoPlayer&) = delete;

    void Poll() override;

private:
    struct Hold {
        std::weak_ptr<ButtonClass> record;
        int finger;
    };
    struct Release {
        int finger;
        engine::Vec2 position;
    };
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
