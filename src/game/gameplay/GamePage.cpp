#include "game/gameplay/GamePage.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Node.h"
#include "engine/routine/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/Log.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "game/ads/ADs.h"
#include "game/ads/AdsNotices.h"
#include "game/net/ChartReader.h"
#include "game/gameplay/GameTrace.h"
#include "game/gameplay/PoolManager.h"
#include "game/shell/LocalizedLabel.h"
#include "game/state/AudioSettings.h"
#include "game/state/SharedData.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/shell/SharedResources.h"

namespace tessaly {

using engine::Node;
using engine::Vec2;
using Audio = SharedResources::Audio;

namespace {
using GameRules::TileKind;

} // namespace

void GamePage::Awake() { _current = this; }

void GamePage::OnDestroy() {
    if (_current == this) _current = nullptr;
}

float GamePage::AudioSeconds() const {
    return Audio::GameSound ? Audio::GameSound->time() : 0.0f;
}

float GamePage::TileClockSeconds() const { return _tileClock.TileSeconds(AudioSeconds()); }

void GamePage::LogUnderruns(const char* how) {
    const engine::AudioDevice* device = engine::AudioDevice::Current();
    if (!device) return;
    const long long underruns = device->underruns() - _underrunsAtStart;
    std::string block = device->blockFrames() > 0 && device->rate() > 0
                            ? std::to_string(device->blockFrames()) + "-frame blocks"
                            : "the " + device->description() + " device";
    engine::Log::Info("Audio: " + std::to_string(underruns) + " underruns while the song played (" + how + ", " +
                      block + ")");
}

float GamePage::ClipSeconds() const {
    if (!Audio::GameSound || !Audio::GameSound->clip()) return 0.0f;
    return Audio::GameSound->clip()->length();
}

// ---- Scene start -------------------------------------------------------------------------------

void GamePage::Start() {
    // Labels: the number font on the score, the text font and texts on the two buttons. The
    // score reads in the language's digits from the start.
    LocalizedLabel::UseFont(_view.score, LocalizationManager::GetLocalizedFontNumber());
    LocalizedLabel::UseFont(_view.scoreShadow, LocalizationManager::GetLocalizedFontNumber());
    ShowScore();
    if (_view.txtButtonStart) {
        LocalizedLabel::UseFont(_view.txtButtonStart, LocalizationManager::GetLocalizedFont());
        _view.txtButtonStart->SetText(LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::Start));
    }
    if (_view.txtContinueWithAd) {
        _view.txtContinueWithAd->SetText(LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::ContinueTheGame));
        LocalizedLabel::UseFont(_view.txtContinueWithAd, LocalizationManager::GetLocalizedFont());
    }
    ShowSongCard();
    // The easy chart's spawn lead, the player's offset, and the song from its start.
    _timeToArrive = SharedData::TimeToArrive;
    _tileClock = TileClock(AudioSettings::OffsetMs());
    if (Audio::GameSound) {
        // The switch to the hard chart waits for the song's clock to come round below 2 s again.
        Audio::GameSound->SetLoop(true);
        Audio::GameSound->SetTime(0);
    }
    // The play area, and a clean run record.
    _screenHeight = _view.oneRow->rect.RectSize().y;
    SharedData::ListCrownStars.assign(GameRules::MILESTONES, 0);
    SharedData::LastCount = 0;
    SetValue();
    // The easy chart; without a readable one there is nothing to play.
    ChartResult easy = ChartReader::Read(SharedData::MusicNoteEasy);
    if (!easy.ok()) {
        ShowUnplayable("easy chart: " + easy.error);
        return;
    }
    _timeStamps = std::move(easy.entries);
    const GameRules::SpawnCursor cursor = GameRules::StartOf(_timeStamps);
    _now = cursor.now;
    _lastPointer = cursor.lastPointer;
    if (_delay <= 0) {
        ShowUnplayable("the song has no travel time for its tiles");
        return;
    }
    // A song with a hard chart must be able to read it: say so now, not after the player has
    // played the easy chart through. (Songs without hard-chart values never read it.)
    if (HardChartPlayable()) {
        ChartResult hard = ChartReader::Read(SharedData::MusicNoteHard);
        if (!hard.ok()) {
            ShowUnplayable("hard chart: " + hard.error);
            return;
        }
    }
    if (!Audio::GameSound || !Audio::GameSound->clip() ||
        Audio::GameSound->clip()->loadState() == engine::AudioLoadState::Failed) {
        ShowUnplayable("the song's audio is not loaded");
        return;
    }
    if (_easyCount <= 0) {
        // A song without a tile count: count the tiles its easy chart makes.
        _easyCount = std::max(1, static_cast<int>(_timeStamps.size()) - 1);
        _valueForFillSlider = GameRules::FillStep(_easyCount);
    }
    // The standard tile's size, then the start button and the loss panel's video button.
    _xSizeQuarterPage = _view.oneRow->rect.RectSize().x;
    InstantiateStandardTile();
    _view.startGame->onClick.AddListener([this] { StartHandler(); });
    if (_view.videoButton) _view.videoButton->onClick.AddListener([this] { VideoHandler(); });
}

void GamePage::ShowSongCard() {
    if (!_view.songCard) return;
    _view.songCard->SetActive(!SharedData::SongTitle.empty() || !SharedData::SongArtist.empty());
    for (auto [label, text] : {std::pair{_view.txtSongTitle, &SharedData::SongTitle}, std::pair{_view.txtSongArtist, &SharedData::SongArtist}}) {
        if (!label) continue;
        LocalizedLabel::UseFont(label, LocalizationManager::GetLocalizedFont());
        label->SetText(*text);
        label->node()->SetActive(!text->empty());
    }
}

void GamePage::StartHandler() {
    _run = RunFlags::AfterStart(_run);
    WrongLines();
    _view.startGame->node()->SetActive(false);
    if (_view.songCard) _view.songCard->SetActive(false);
    if (const auto* device = engine::AudioDevice::Current()) _underrunsAtStart = device->underruns();
    Audio::PlayGameSound();
}

void GamePage::SetValue() {
    _easyCount = SharedData::CountButtonEasyLevel;
    _hardCount = SharedData::CountButtonHardLevel;
    _valueForFillSlider = _easyCount > 0 ? GameRules::FillStep(_easyCount) : 0.0f;
    // No hard chart values: no step, rather than an infinite one.
    _valueForFillSliderHard = _hardCount > 0 ? GameRules::FillStep(_hardCount) : 0.0f;
    _delay = SharedData::Delay;
}

void GamePage::InstantiateStandardTile() {
    if (auto* image = _view.Tile->GetComponent<engine::Image>()) image->SetSprite(_view.buttonCorrect);
    _view.Tile->rect.sizeDelta = {_xSizeQuarterPage, GameRules::StandardHeight(_screenHeight)};
    _view.Tile->tag = GameRules::TAG_STANDARD;
    _instanceButtonOne = _view.Tile;
}

void GamePage::ShowUnplayable(const std::string& reason) {
    engine::Log::Error("The song cannot be played: " + reason);
    _run = RunState::Unplayable;
    _unplayableReason = reason;
    if (_view.startGame) _view.startGame->node()->SetActive(false);
    if (!_view.errorPanel) return;
    _view.errorPanel->SetActive(true);
    if (_view.txtError) {
        LocalizedLabel::UseFont(_view.txtError, LocalizationManager::GetLocalizedFont());
        _view.txtError->SetText(LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::Error));
    }
    if (_view.txtErrorButton) {
        LocalizedLabel::UseFont(_view.txtErrorButton, LocalizationManager::GetLocalizedFont());
        _view.txtErrorButton->SetText(LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::Ok));
    }
    if (_view.errorButton) {
        _view.errorButton->onClick.RemoveAllListeners();
        _view.errorButton->onClick.AddListener([] {
            Audio::PlayTabButtonSound();
            SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
        });
    }
}

// ---- Every frame -------------------------------------------------------------------------------

void GamePage::Update() {
    if (_run == RunState::Unplayable) return;
    // The song's clock, read once for the whole frame.
    const SongInstant now = _tileClock.At(AudioSeconds());
    // Spawn the entry that is due.
    if (ClipSeconds() > now.tileSeconds && _pauseGame()) SpawnStep(now.tileSeconds);
    // Switch or end; the frame's remaining steps wait after a switch.
    if (_chart.due() && _pauseGame() && std::fabs(now.songSeconds) < 2.0f) {
        if (_chart.Spend() == ChartProgress::Due::Switch) {
            if (HardChartPlayable()) {
                ChangeNoteGame();
                return;
            }
            engine::Log::Info("The song has no hard chart: the run ends after its easy chart");
        }
        EndCompletedGame();
    }
    // The bar, its milestones, then this frame's touches.
    MoveBar();
    SliderProgress();
    Touch();
}

void GamePage::SpawnStep(float tileSeconds) {
    GameRules::SpawnCursor cursor{_now, _lastPointer};
    const float audioMs = tileSeconds * 1000.0f;
    std::optional<TimeStamp> due = GameRules::SpawnStep(_timeStamps, cursor, _timeToArrive, audioMs);
    _now = cursor.now;
    _lastPointer = cursor.lastPointer;
    if (!due) return;
    const int index = _lastPointer - 2;
    if (!GameRules::IsLane(due->column)) {
        engine::Log::Warning("Chart entry " + std::to_string(index) + " has lane " + std::to_string(due->column) +
                             ", outside 0-" + std::to_string(GameRules::LANES - 1) + ": skipped");
        return;
    }
    InstantiateButton(due->column, static_cast<float>(due->elapsed), false);
    if (GameTrace::active())
        GameTrace::Write("spawn", {{"lane", due->column},
                                   {"index", index},
                                   {"chart", _chart.hardChartPlaying() ? "hard" : "easy"},
                                   {"kind", GameRules::NameOf(_MainList.back()->haveProgress ? TileKind::Stretched
                                                                                             : TileKind::Standard)}});
}

void GamePage::InstantiateButton(int column, float elapsed, bool lastTile) {
    (void)lastTile;
    Node* anchor = _view.startPositionCreateButton[column];
    const Vec2 at = anchor->rect.WorldPosition();
    const float travel = GameRules::StretchedTravel(elapsed, _delay);
    auto record = std::make_shared<ButtonClass>();
    Node* tile = nullptr;
    const TileKind kind = GameRules::IsStretched(travel) ? TileKind::Stretched : TileKind::Standard;
    if (kind == TileKind::Stretched) {
        _view.TileStretched->rect.sizeDelta = {_xSizeQuarterPage,
                                         GameRules::StretchedHeight(travel, _delay, _screenHeight)};
        tile = Node::Instantiate(_view.TileStretched, anchor);
        tile->SetActive(true);
        tile->rect.localRotation = 0;
        tile->rect.SetWorldPosition(at);
        tile->tag = GameRules::TAG_STRETCHED;
    } else {
        tile = PoolManager::Instance->ReturnObjectFromRequest();
        tile->SetActive(true);
        tile->SetParent(anchor);
        tile->rect.SetWorldPosition(at);
    }
    record->go = tile;
    record->column = column;
    record->stopwatch = Stopwatch::StartNew();
    record->height = tile->rect.RectSize().y;
    if (kind == TileKind::Stretched) {
        Node* bar = tile->GetChild(2);
        record->progress = bar ? bar->GetComponent<engine::Scrollbar>() : nullptr;
        record->haveProgress = true;
        record->elapsed = travel;
    } else {
        record->elapsed = static_cast<float>(_delay);
    }
    _MainList.push_back(record);
    const Vec2 end{tile->rect.WorldPosition().x, GameRules::EndY(record->height)};
    StartRoutine(MoveToPosition(tile, end, record->elapsed / 1000.0f, record, kind));
}

engine::Routine GamePage::MoveToPosition(Node* tile, Vec2 position, float timeToMove,
                                         std::shared_ptr<ButtonClass> buttonClass, TileKind kind) {
    const Vec2 start = tile->rect.WorldPosition();
    Node* flash = kind == TileKind::Standard && _view._flash ? tile->FindChild(GameRules::TILE_FLASH) : nullptr;
    auto* flashAnimator = flash ? flash->GetComponent<engine::Animator>() : nullptr;
    float t = 0;
    bool first = true;
    for (;;) {
        if (!first && t >= 1.0f) {
            if (!buttonClass->clicked) {
                ShowMark(_view.missMark, {tile->rect.WorldPosition().x, 0});
                LoseGame("missed");
            }
            Dispose(tile, buttonClass, kind);
            co_return;
        }
        first = false;
        if (_destroyTile()) {
            Dispose(tile, buttonClass, kind);
            co_return;
        }
        // A hit's flash is off once it has faded, so it costs nothing for the rest of the fall.
        if (flash && flash->activeSelf() && flashAnimator && flashAnimator->time() >= _view._flash->duration)
            flash->SetActive(false);
        t += engine::Time::deltaTime / timeToMove;
        const float k = engine::Clamp01(t);
        tile->rect.SetWorldPosition({engine::Lerp(start.x, position.x, k), engine::Lerp(start.y, position.y, k)});
        co_await engine::NextFrame{};
    }
}

void GamePage::Dispose(Node* tile, const std::shared_ptr<ButtonClass>& record, TileKind kind) {
    auto it = std::find(_MainList.begin(), _MainList.end(), record);
    if (it != _MainList.end()) _MainList.erase(it);
    if (kind == TileKind::Stretched) {
        Node::Destroy(tile);
    } else if (PoolManager::Instance) {
        PoolManager::Instance->ReturnObjectToPool(tile);
    }
}

// ---- Touch judging and losing ------------------------------------------------------------------

void GamePage::Touch() {
    for (const engine::Touch& touch : engine::Input::touches()) {
        if (touch.phase == engine::TouchPhase::Canceled) continue;
        for (Node* element : engine::EventSystem::RaycastAll(touch.position)) {
            // A throw-away record stands for "no tile here", so nothing below lasts.
            ButtonClass scratch;
            ButtonClass* record = &scratch;
            for (const auto& r : _MainList)
                if (r->go == element) {
                    record = r.get();
                    break;
                }
            const bool onTile = record != &scratch;
            switch (touch.phase) {
                case engine::TouchPhase::Began: {
                    record->stopwatch = Stopwatch::StartNew();
                    record->clicked = true;
                    std::optional<TileKind> hit;
                    if (element->tag == GameRules::TAG_STANDARD) {
                        auto* animator = element->GetComponent<engine::Animator>();
                        if (!animator) animator = element->AddComponent<engine::Animator>();
                        animator->SetController(_view._clip);
                        if (Node* flash = element->FindChild(GameRules::TILE_FLASH)) {
                            flash->SetActive(true);
                            if (auto* glow = flash->GetComponent<engine::Animator>()) glow->SetController(_view._flash);
                        }
                        HitAction();
                        hit = TileKind::Standard;
                    } else if (element->tag == GameRules::TAG_STRETCHED) {
                        HitAction();
                        hit = TileKind::Stretched;
                    }
                    if (hit && GameTrace::active())
                        GameTrace::Write("hit", {{"lane", onTile ? record->column : -1},
                                                 {"kind", GameRules::NameOf(*hit)},
                                                 {"count", _count}});
                    break;
                }
                case engine::TouchPhase::Moved:
                case engine::TouchPhase::Stationary:
                    if (record->haveProgress && record->progress) {
                        record->progress->interactable = false;
                        record->progress->SetSize(GameRules::HoldProgress(
                            record->height, _screenHeight, record->elapsed, record->stopwatch.ElapsedMilliseconds()));
                    }
                    break;
                case engine::TouchPhase::Ended:
                    record->haveProgress = false;
                    record->stopwatch.Reset();
                    break;
                case engine::TouchPhase::Canceled:
                    break;
            }
        }
    }
}

void GamePage::WrongLines() {
    for (int i = 0; i < GameRules::LANES; ++i) {
        if (!_view.redButton[i]) continue;
        // Armed once: the start and continue handlers both arm the lanes on one press.
        _view.redButton[i]->onClick.RemoveAllListeners();
        _view.redButton[i]->onClick.AddListener([this, i] { StartRoutine(WrongTap(i, TapPoint(i))); });
    }
}

Vec2 GamePage::TapPoint(int lane) const {
    const engine::Rect area = _view.redButton[lane]->node()->rect.WorldRect();
    for (const engine::Touch& touch : engine::Input::touches())
        if (area.Contains(touch.position)) return touch.position;
    return area.Center();
}

void GamePage::ShowMark(Node* mark, Vec2 at) {
    if (!mark) return;
    mark->rect.SetWorldPosition(at);
    mark->SetActive(true);
}

engine::Routine GamePage::WrongTap(int lane, Vec2 at) {
    Audio::PlayLoserSound();
    ShowMark(_view.tapMark, at);
    for (auto* b : _view.redButton)
        if (b) b->onClick.RemoveAllListeners();
    _run = RunFlags::AfterWrongTap(_run);
    Node* flash = _view.redImage[lane];
    static constexpr long long BLINK_MS[6] = {300, 250, 200, 200, 200, 200};
    for (int step = 0; step < 6; ++step) {
        if (flash) flash->SetActive(step % 2 == 0);
        co_await engine::RealMs{BLINK_MS[step]};
    }
    if (flash) flash->SetActive(false);
    LoseGame("wrong_tap");
}

void GamePage::LoseGame(const char* cause) {
    _run = RunFlags::AfterLoss(_run);
    SharedData::LastCount = _count;
    if (_view.pauseMenu) _view.pauseMenu->SetActive(true);
    SharedData::IsActivePauseMenu = true;
    _saveTime = AudioSeconds();
    if (Audio::GameSound) Audio::GameSound->Pause();
    GameTrace::Write("lose", {{"cause", cause}, {"count", _count}});
    LogUnderruns("lost");
    TransferToResultScene();
}

bool GamePage::TakeBack() {
    if (SharedData::IsActivePauseMenu) {
        SharedData::IsActivePauseMenu = false;
        SharedResources::OnPageSelected(Config::PAGE_RESULT_PAGE);
    }
    return true;
}

void GamePage::TransferToResultScene() {
    // The wait belongs to this page and to the run this loss ended: leaving the scene (say, for a
    // new run) drops it, and so does continuing the run.
    StartRoutine(WaitThenResult(_resultWait));
}

engine::Routine GamePage::WaitThenResult(unsigned run) {
    co_await engine::RealMs{GameRules::RESULT_WAIT_MS};
    if (!_goToResultPage() || run != _resultWait) co_return;
    SharedData::IsActivePauseMenu = false;
    if (SharedResources::CURRENT_PAGE != Config::PAGE_MAIN_MENU)
        SharedResources::OnPageSelected(Config::PAGE_RESULT_PAGE);
}

// ---- Continue by video --------------------------------------------------------------------------

void GamePage::VideoHandler() {
    // No move to the result page from here on, unless a continued run is lost again.
    _run = RunFlags::AfterVideoAsked(_run);
    GameTrace::Write("video", {{"count", _count}});
    std::weak_ptr<int> alive = _alive;
    auto page = [alive, this]() -> GamePage* {
        if (alive.expired()) {
            engine::Log::Warning("A video's outcome came after the game page was left: dropped");
            return nullptr;
        }
        return this;
    };
    ADs::PrepareVideoAd(
        [page] {
            AdsNotices::DismissBusyIfShowing();
            GamePage* self = page();
            if (!self) return;
            // A reward for a run that is no longer lost (a second video of the same loss, after
            // the first was already turned into a continue) would jump the song back: not paid.
            if (!self->lost()) {
                engine::Log::Warning("A video reward came for a run that is not lost: dropped");
                return;
            }
            self->AfterSeeVideo();
        },
        [page] {
            AdsNotices::DismissBusyIfShowing();
            if (!page()) return;
            SharedData::IsActivePauseMenu = false;
            SharedResources::OnPageSelected(Config::PAGE_RESULT_PAGE);
        },
        [] { AdsNotices::DismissBusyIfShowing(); });
}

void GamePage::AfterSeeVideo() {
    _run = RunFlags::AfterReward(_run);
    if (_view.pauseMenu) {
        if (Node* ring = _view.pauseMenu->GetChild(1))
            if (auto* image = ring->GetComponent<engine::Image>()) image->SetFillAmount(1);
        _view.pauseMenu->SetActive(false);
    }
    for (Node* mark : {_view.tapMark, _view.missMark})
        if (mark) mark->SetActive(false);
    // The panel is down: the back key no longer means "to the result page".
    SharedData::IsActivePauseMenu = false;
    _view.startGame->node()->SetActive(true);
    if (Node* face = _view.startGame->node()->GetChild(0))
        if (auto* image = face->GetComponent<engine::Image>()) image->color = engine::Color{1, 1, 1, 1};
    if (Node* caption = _view.startGame->node()->GetChild(1))
        if (auto* label = caption->GetComponent<engine::RtlLabel>()) {
            label->SetText(LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::Continue));
            LocalizedLabel::UseFont(label, LocalizationManager::GetLocalizedFont());
        }
    // The start handler stays: a press runs it, then every continue handler added so far.
    _view.startGame->onClick.AddListener([this] { ContinueHandler(); });
    GameTrace::Write("reward", {{"continues", _view.startGame->onClick.listenerCount() - 1}});
}

void GamePage::ContinueHandler() {
    // The start handler has already set the song going; playing it again would restart it from
    // 0, so it only plays when it is not playing yet.
    if (Audio::GameSound) {
        Audio::GameSound->SetTime(_saveTime);
        if (!Audio::GameSound->isPlaying()) Audio::GameSound->Play();
    }
    _run = RunFlags::AfterContinue(_run);
    // A wait left from the loss before must not end the continued run.
    ++_resultWait;
    WrongLines();
    GameTrace::Write("continue", {{"count", _count}, {"at_ms", static_cast<int>(_saveTime * 1000.0f)}});
}

// ---- Score, progress and the switch ------------------------------------------------------------

void GamePage::HitAction() {
    _stateSlider = true;
    _count += 1;
    _valueSlider += _valueForFillSlider;
    ShowScore();
    _chart.CountHit(_count, _easyCount, _hardCount);
}

void GamePage::ShowScore() {
    const std::string text = LocalizationManager::GetLocalizedNumber(_count);
    if (_view.score) _view.score->SetText(text);
    if (_view.scoreShadow) _view.scoreShadow->SetText(text);
}

void GamePage::MoveBar() {
    if (!_stateSlider || !_view._slider) return;
    GameRules::BarMove move = GameRules::MoveBar(_view._slider->value(), _valueSlider, engine::Time::deltaTime);
    _view._slider->SetValue(move.value);
    if (move.rest) _stateSlider = false;
}

void GamePage::SliderProgress() {
    if (!_view._slider) return;
    const float value = _view._slider->value();
    for (int i = 0; i < GameRules::MILESTONES; ++i) {
        if (!GameRules::MilestoneReached(i, value)) continue;
        if (_view.stars[i]) _view.stars[i]->SetSprite(GameRules::IsCrown(i) ? _view.crownFill : _view.starFill);
        if (static_cast<int>(SharedData::ListCrownStars.size()) > i)
            SharedData::ListCrownStars[i] = GameRules::MILESTONE_VALUES[i];
        if (!_lit[i]) {
            _lit[i] = true;
            GameTrace::Write("milestone", {{"index", i}, {"kind", GameRules::IsCrown(i) ? "crown" : "star"}});
        }
    }
}

bool GamePage::HardChartPlayable() const {
    return SharedData::CountButtonHardLevel > 0 && SharedData::DelayB > 0 && SharedData::TimeToArriveB > 0;
}

void GamePage::ChangeNoteGame() {
    ChartResult hard = ChartReader::Read(SharedData::MusicNoteHard);
    if (!hard.ok()) {
        // The scene start already refuses such a song; this only guards the switch itself.
        engine::Log::Error("The hard chart cannot be played (" + hard.error + "): the run ends after the easy chart");
        EndCompletedGame();
        return;
    }
    _delay = SharedData::DelayB;
    _timeToArrive = SharedData::TimeToArriveB;
    Audio::StopGameSound();
    _timeStamps = std::move(hard.entries);
    const GameRules::SpawnCursor cursor = GameRules::StartOf(_timeStamps);
    _now = cursor.now;
    _lastPointer = cursor.lastPointer;
    if (Audio::GameSound) Audio::GameSound->SetTime(0);
    Audio::PlayGameSound();
    _valueSlider += _valueForFillSliderHard;
    StartRoutine(ShowHardBanner());
    GameTrace::Write("switch", {{"count", _count}});
}

engine::Routine GamePage::ShowHardBanner() {
    if (!_view.hardBanner) co_return;
    if (_view.txtHardBanner) {
        LocalizedLabel::UseFont(_view.txtHardBanner, LocalizationManager::GetLocalizedFont());
        _view.txtHardBanner->SetText(LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::HardRound));
    }
    _view.hardBanner->SetActive(true);
    if (auto* animator = _view.hardBanner->GetComponent<engine::Animator>())
        animator->SetController(engine::AnimationController::Pop(0.3f, 0.08f));
    co_await engine::RealMs{HARD_BANNER_MS};
    _view.hardBanner->SetActive(false);
}

void GamePage::EndCompletedGame() {
    _run = RunFlags::AfterCompleted(_run);
    SharedData::LastCount = _count;
    SharedData::IsActivePauseMenu = false;
    GameTrace::Write("complete", {{"count", _count}});
    LogUnderruns("complete");
    SharedResources::OnPageSelected(Config::PAGE_RESULT_PAGE);
}

} // namespace tessaly
