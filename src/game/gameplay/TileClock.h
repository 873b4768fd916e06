#pragma once

namespace tessaly {

// One instant of the song as a frame of the game page sees it: the song source's own time and
// the time the tiles go by, read together so every step of the frame agrees.
struct SongInstant {
    float songSeconds = 0;   // the song source's playback time
    float tileSeconds = 0;   // the same, held back by the audio/visual offset
};

// The audio/visual offset as a clock: the tiles run `offsetMs` behind the song's own clock
// (positive when the sound reaches the player late). Only spawning and tile motion use it; the
// saved time of a loss, the continue and the switch to the hard chart keep the song's own time.
class TileClock {
public:
    TileClock() = default;
    explicit TileClock(int offsetMs) : _offsetMs(offsetMs) {}

    int offsetMs() const { return _offsetMs; }
    float TileSeconds(float songSeconds) const { return songSeconds - static_cast<float>(_offsetMs) / 1000.0f; }
    SongInstant At(float songSeconds) const { return {songSeconds, TileSeconds(songSeconds)}; }

private:
    int _offsetMs = 0;
};

} // namespace tessaly
