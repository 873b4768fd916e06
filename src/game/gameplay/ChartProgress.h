#pragma once

#include "game/gameplay/GameRules.h"

namespace tessaly {

// How far a run has come through the song's two charts, apart from whether the run goes on
// (RunState): which chart plays, which of the two hit thresholds have fired, and whether the
// switch (or the end) is due the next time the song's clock reads below 2 s.
//
// | Stage                      | modeHard | enterAreaA | enterAreaB | changeMode |
// |----------------------------|----------|------------|------------|------------|
// | easy chart                 | true     | true       | true       | false      |
// | easy chart, switch due     | true     | false      | either     | true       |
// | hard chart                 | false    | false      | true       | false      |
// | hard chart, end due        | false    | false      | false      | true       |
//
// Each threshold fires once per run. When both fire before the switch (a hard chart of 2 tiles
// or fewer) the one raised flag is spent on the switch and the end never comes.
class ChartProgress {
public:
    // What a spent flag leads to.
    enum class Due { Switch, End };

    // A hit has brought the run's count to `count` (both charts together).
    void CountHit(int count, int easyCount, int hardCount) {
        if (GameRules::ReachesSwitch(count, easyCount) && _enterAreaA) {
            _changeMode = true;
            _enterAreaA = false;
        }
        if (_enterAreaB && GameRules::ReachesEnd(count, easyCount, hardCount)) {
            _changeMode = true;
            _enterAreaB = false;
        }
    }

    // A switch or the end waits for the song's clock.
    bool due() const { return _changeMode; }
    // Lowers the flag: the switch while the hard chart is still ahead, else the end.
    Due Spend() {
        _changeMode = false;
        if (!_modeHard) return Due::End;
        _modeHard = false;
        return Due::Switch;
    }

    bool hardChartPlaying() const { return !_modeHard; }
    // The rules' own names for the stage.
    bool modeHard() const { return _modeHard; }
    bool changeMode() const { return _changeMode; }
    bool enterAreaA() const { return _enterAreaA; }
    bool enterAreaB() const { return _enterAreaB; }

private:
    bool _modeHard = true;     // true while the easy chart plays: the hard one is still to come
    bool _changeMode = false;
    bool _enterAreaA = true;   // the switch threshold has not fired yet
    bool _enterAreaB = true;   // the end threshold has not fired yet
};

} // namespace tessaly
