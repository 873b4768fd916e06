#pragma once
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/routine/Routine.h"
#include "game/gameplay/ButtonClass.h"
#include "game/gameplay/ChartProgress.h"
#include "game/gameplay/GameRules.h"
#include "game/gameplay/GameView.h"
#include "game/gameplay/RunState.h"
#include "game/gameplay/TileClock.h"
#include "game/net/TimeStamp.h"

namespace engine {
class AnimationController;
class AudioSource;
class Button;
class Image;
class Label;
class Node;
class RtlLabel;
class Slider;
class Sprite;
}

namespace tessaly {

// The controller of "GameScene": reads the chosen song's charts from SharedData, spawns one tile
// per frame from the song's audio clock, moves each tile down its lane, judges touches, keeps the
// score and the progress bar, switches from the easy to the hard chart and ends the run.
class GamePage : public engine::Cloneable<GamePage, engine::Behaviour> {
public:
    // The page of the scene now running, null when there is none (autoplay and the trace use it).
    static GamePage* Current() { return _current; }

    static constexpr long long HARD_BANNER_MS = 2500;

    // The scene's parts (GameScene::Build), held for the page's life.
    void SetView(GameView view) { _view = std::move(view); }
    const GameView& view() const { return _view; }

    // The back key on this page: with the loss panel up, to the result page; else nothing.
    static bool TakeBack();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Spawning and motion.
    void InstantiateStandardTile();
    void InstantiateButton(int column, float elapsed, bool lastTile);
    // Touch judging and losing.
    void Touch();
    void WrongLines();
    // `cause` names what lost the run in the trace: "missed" or "wrong_tap".
    void LoseGame(const char* cause = "missed");
    void TransferToResultScene();
    // Continue by video: the reward turns the start button into a continue button.
    void AfterSeeVideo();
    // Score, progress and the switch.
    void SetValue();
    void SliderProgress();
    void ChangeNoteGame();

    // What the run looks like from outside (tests, autoplay, the trace).
    const std::vector<std::shared_ptr<ButtonClass>>& tiles() const { return _MainList; }
    int count() const { return _count; }
    RunState runState() const { return _run; }
    const ChartProgress& chartProgress() const { return _chart; }
    bool running() const { return _pauseGame(); }
    bool lost() const { return _destroyTile(); }
    bool hardChartPlaying() const { return _chart.hardChartPlaying(); }
    bool unplayable() const { return _run == RunState::Unplayable; }
    // Why the song cannot be played, once unplayable() (what the log line says).
    const std::string& unplayableReason() const { return _unplayableReason; }
    float playHeight() const { return _screenHeight; }
    float laneWidth() const { return _xSizeQuarterPage; }
    int delay() const { return _delay; }
    int timeToArrive() const { return _timeToArrive; }
    float barTarget() const { return _valueSlider; }
    float savedTime() const { return _saveTime; }
    // The audio/visual offset this run uses (ms; AudioSettings), read when the scene starts.
    int offsetMs() const { return _tileClock.offsetMs(); }
    // The clock tiles spawn and move by: the song's audio clock held back by the offset.
    float TileClockSeconds() const;
    bool resultPending() const { return _goToResultPage(); }

private:
    engine::Routine MoveToPosition(engine::Node* tile, engine::Vec2 position, float timeToMove,
                                   std::shared_ptr<ButtonClass> buttonClass, GameRules::TileKind kind);
    engine::Routine WrongTap(int lane, engine::Vec2 at);
    engine::Routine ShowHardBanner();
    void ShowSongCard();
    // Where this frame's touch in `lane` is (the middle of the lane when there is none).
    engine::Vec2 TapPoint(int lane) const;
    void ShowMark(engine::Node* mark, engine::Vec2 at);
    // `run` is the continue count when the loss happened.
    engine::Routine WaitThenResult(unsigned run);
    void StartHandler();
    void VideoHandler();
    void ContinueHandler();
    void HitAction();
    // Shows the hit count on the score and its shadow.
    void ShowScore();
    void MoveBar();
    void EndCompletedGame();
    // `tileSeconds`: this frame's instant on the tiles' clock.
    void SpawnStep(float tileSeconds);
    void Dispose(engine::Node* tile, const std::shared_ptr<ButtonClass>& record, GameRules::TileKind kind);
    void ShowUnplayable(const std::string& reason);
    bool HardChartPlayable() const;
    float AudioSeconds() const;
    float ClipSeconds() const;
    // One log line: how often the output ran dry since the song started (`how`: how it ended).
    void LogUnderruns(const char* how);

    static inline GamePage* _current = nullptr;

    GameView _view;

    // Run state.
    std::vector<std::shared_ptr<ButtonClass>> _MainList;
    std::vector<TimeStamp> _timeStamps;
    engine::Node* _instanceButtonOne = nullptr;
    bool _stateSlider = false;
    // The run, and the flags the game's rules read, all taken from it.
    RunState _run = RunState::WaitingForStart;
    bool _pauseGame() const { return RunFlags::PauseGame(_run); }   // true while the run goes on
    bool _destroyTile() const { return RunFlags::DestroyTile(_run); }
    bool _goToResultPage() const { return RunFlags::GoToResultPage(_run); }
    // The switch to the hard chart and the end.
    ChartProgress _chart;
    // Counts the continues: a loss's wait for the result page holds the count of its run, so a
    // wait left from before a continue does nothing.
    unsigned _resultWait = 0;
    // Lives as long as the page: a video's callbacks that come after the page was left find it
    // expired.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    float _valueForFillSlider = 0;
    float _valueForFillSliderHard = 0;
    float _xSizeQuarterPage = 0;
    float _screenHeight = 0;
    float _valueSlider = 0;
    int _count = 0;
    int _delay = 0;
    int _lastPointer = 1;
    int _timeToArrive = 0;
    float _now = 0;
    float _saveTime = 0;
    TileClock _tileClock;
    long long _underrunsAtStart = 0;
    std::string _unplayableReason;
    int _easyCount = 0;    // E: tiles counted for the easy chart
    int _hardCount = 0;    // Hc: tiles counted for the hard chart
    std::array<bool, GameRules::MILESTONES> _lit{};
};

} // namespace tessaly
