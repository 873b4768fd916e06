#pragma once
#include <array>
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/Behaviour.h"
#include "game/progression/ResultView.h"

namespace engine {
class Animator;
class Button;
class Image;
class Label;
class Node;
class RtlLabel;
class Sprite;
}

namespace tessaly {

// The controller of "ResultPage", shown after every run, lost or completed. At scene start it
// pays the run: coins and experience (the lit milestones plus a tenth of the score), the run's
// stars and crowns to the player's totals, the song's best score under its list position, and the
// level-up check; every value is stored before it is shown, so leaving or closing the game during
// the count-ups loses nothing. Then it offers play again, main menu and, once per screen, double
// coins for a rewarded video.
class ResultPage : public engine::Cloneable<ResultPage, engine::Behaviour> {
public:
    // The scene's parts, as its builder made them, held for the page's life.
    void SetView(ResultView view) { _view = std::move(view); }
    const ResultView& view() const { return _view; }

    // The top bar's coin and diamond labels. The top bar lives above this layer, so it lends them
    // through this slot (GamePages fills it); empty, the page shows its own strip.
    struct TopBarLabels {
        engine::Label* coinsTxt = nullptr;
        engine::Label* diamondTxt = nullptr;
    };
    static inline std::function<TopBarLabels()> topBarLabels;

    void Start() override;
    void OnDestroy() override;

    // What the run paid (tests and the log).
    int earned() const { return _earned; }
    bool doubled() const { return _doubled; }

    static ResultPage* Build();
    static void Register();
    // The back key on this page: to the main menu.
    static bool TakeBack();

private:
    ResultView _view;
    void PlayAgain();
    void GoToMain();
    void DoubleCoin();
    void CountCoins(int from, int to);
    engine::Label* CoinLabel() const;

    int _earned = 0;
    int _sum = 0;
    bool _doubled = false;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace tessaly
