#pragma once

namespace tessaly {

// Where a run on the game page stands. The page keeps exactly one of these; the three flags the
// game's rules speak of (`_pauseGame`, `_destroyTile`, `_goToResultPage`) are read from it, so
// they can never disagree.
//
//   WaitingForStart --start--> Playing --loss--> Lost --video--> VideoAsked --reward--> ContinueOffered
//                                 |  ^                                                       |
//                                 |  +----------------------- continue ----------------------+
//                                 +--both charts done--> Ended
//
// A wrong tap re-opens the move to the result page (VideoAsked -> Lost); a loss while a video is
// asked for leaves it asked for. A new state goes into the enum and into each switch below: the
// compiler names every switch that still lacks it.
enum class RunState {
    WaitingForStart,   // the start button shows; tiles due within the spawn lead already fall
    Playing,           // the song plays, tiles spawn and are judged
    Lost,              // the loss panel shows; the result page follows unless a video is asked for
    VideoAsked,        // the video button was pressed: no move to the result page
    ContinueOffered,   // a watched video turned the start button into a continue button
    Ended,             // both charts are done and the result page is asked for
    Unplayable,        // the song cannot be played: its error panel shows and nothing runs
};

namespace RunFlags {

// `_pauseGame`, which reads backwards: true while the run goes on. Tiles spawn and the chart's
// switch is watched only then; also before the start button (the song's clock stands at 0) and
// after the end, until the result page takes over.
constexpr bool PauseGame(RunState s) {
    switch (s) {
        case RunState::WaitingForStart:
        case RunState::Playing:
        case RunState::Ended:
            return true;
        case RunState::Lost:
        case RunState::VideoAsked:
        case RunState::ContinueOffered:
        case RunState::Unplayable:
            return false;
    }
    return false;
}

// `_destroyTile`: the run is lost and every tile in flight clears itself on its next step.
constexpr bool DestroyTile(RunState s) {
    switch (s) {
        case RunState::Lost:
        case RunState::VideoAsked:
            return true;
        case RunState::WaitingForStart:
        case RunState::Playing:
        case RunState::ContinueOffered:
        case RunState::Ended:
        case RunState::Unplayable:
            return false;
    }
    return false;
}

// `_goToResultPage`: a pending move to the result page after a loss may still go ahead. Off
// from the video button until the continue.
constexpr bool GoToResultPage(RunState s) {
    switch (s) {
        case RunState::VideoAsked:
        case RunState::ContinueOffered:
            return false;
        case RunState::WaitingForStart:
        case RunState::Playing:
        case RunState::Lost:
        case RunState::Ended:
        case RunState::Unplayable:
            return true;
    }
    return true;
}

// The run after each event that changes it.
constexpr RunState AfterStart(RunState s) { return s == RunState::WaitingForStart ? RunState::Playing : s; }
constexpr RunState AfterLoss(RunState s) {
    if (s == RunState::Unplayable || s == RunState::VideoAsked) return s;
    return RunState::Lost;
}
constexpr RunState AfterVideoAsked(RunState s) { return s == RunState::Lost ? RunState::VideoAsked : s; }
constexpr RunState AfterReward(RunState s) {
    return s == RunState::Lost || s == RunState::VideoAsked ? RunState::ContinueOffered : s;
}
constexpr RunState AfterContinue(RunState s) { return s == RunState::Unplayable ? s : RunState::Playing; }
// A wrong tap: its loss comes at the end of the lane's blink, and the result page may follow it.
constexpr RunState AfterWrongTap(RunState s) { return s == RunState::VideoAsked ? RunState::Lost : s; }
constexpr RunState AfterCompleted(RunState s) { return s == RunState::Unplayable ? s : RunState::Ended; }

} // namespace RunFlags

} // namespace tessaly
