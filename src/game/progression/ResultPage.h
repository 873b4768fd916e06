#pragma once
#include "engine/core/Behaviour.h"

namespace engine {
class Label;
class RtlLabel;
class Button;
}

namespace tessaly {

// "ResultPage" for now: the score of the last run (SharedData::LastCount) and a way back to the
// main menu. The full result screen with its payouts replaces it.
class ResultPage : public engine::Cloneable<ResultPage, engine::Behaviour> {
public:
    engine::RtlLabel* title = nullptr;
    engine::Label* scoreLabel = nullptr;
    engine::Button* menuButton = nullptr;
    engine::RtlLabel* menuLabel = nullptr;

    void Start() override;

    static ResultPage* Build();
    static void Register();
};

} // namespace tessaly
