#pragma once

namespace engine {

// The frame loop. Every program that steps frames (the game, a test, a benchmark) gets all of it:
// input, the clocks, the UI event system, behaviours, routines, scene loads and drawing. In order:
//  1. poll input into this frame's touches and back key            (Input::BeginFrame)
//  2. advance Time; ClockAdvanced hooks (the virtual audio device)
//  3. run what workers posted to the main-thread queue (worker continuations)
//  4. route touches to the widgets (EventSystem); PreUpdate hooks; Awake/Start new behaviours,
//     Update every active one
//  5. resume routines whose wait is over, in start order
//  6. scene activation, end-of-frame destroys
//  7. widget upkeep (layouts, scroll views, animators); Layout hooks; draw with the current
//     renderer, if there is one and the picture changed; then end-of-frame routines
//  8. pacing to the target frame rate (the host's job)
class Engine {
public:
    // Runs steps 1 to 7 of one frame; `realDelta` is the real (or virtual) seconds since the last.
    // Without `draw`, step 7 draws nothing: a frame run for input that came between two drawn
    // frames, whose picture the next drawn frame shows.
    static void Frame(double realDelta, bool draw = true);

    // Tears down every scene, routine, hook and pointer (tests, shutdown).
    static void Reset();
};

} // namespace engine
