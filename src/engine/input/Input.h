#pragma once
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;        // canvas units, y up
    Vec2 deltaPosition;   // since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

// One event a host hands to the input system, as a recording keeps it. Keys go by the name the
// host's keyboard layer gives them ("D", "Space", "Left Shift"); the back key is its own kind.
struct InputEvent {
    // FocusLost: the window lost the keyboard's focus, was minimized or sent to the background.
    enum class Kind { Down, Move, Up, Cancel, Back, KeyDown, KeyUp, Wheel, FocusLost };
    Kind kind = Kind::Down;
    int finger = 0;        // Down, Move, Up, Cancel
    Vec2 position;         // Down, Move, Up, Wheel: canvas units, y up
    std::string key;       // KeyDown, KeyUp
    Vec2 notches{};        // Wheel: as Input::Scroll takes them
};

// Told of every key that goes down or up, at once, while the input source that feeds it polls:
// a key can then become a touch of the same frame.
class KeyListener {
public:
    virtual ~KeyListener() = default;
    virtual void OnKey(const std::string& key, bool down) = 0;   // main thread, frame step 1
};

// Something that produces pointer events once per frame, before the frame's touches are made:
// the window's mouse and fingers, a script, the autoplayer.
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual void Poll() = 0;   // main thread, frame step 1; calls Input::Pointer*/PressBack
};

// This frame's touches and back key. Pointer events fed during step 1 become touches with phases:
// a finger that goes down is Began, one that moves is Moved, one held still is Stationary, one
// lifted is Ended (and gone next frame). A finger that goes down and up within one frame is seen
// as Began this frame and Ended the next, so no tap is lost.
class Input {
public:
    static const std::vector<Touch>& touches() { return _touches; }
    static int touchCount() { return static_cast<int>(_touches.size()); }
    static const Touch& GetTouch(int index) { return _touches.at(index); }
    static bool backPressed() { return _backPressed; }   // back key went down this frame
    // The game lost the player's attention this frame (FocusLost): a run should pause.
    static bool focusLost() { return _focusLost; }
    // This frame's mouse wheel: the notches turned (y > 0: away from the player, "up"; x > 0:
    // right) and where the pointer was. Zero when the wheel did not turn.
    struct Wheel {
        Vec2 position;
        Vec2 delta;
    };
    static const Wheel& wheel() { return _wheel; }
    // This frame's keys that went down or up, in the order they did (repeats are not in it).
    struct KeyChange {
        std::string key;
        bool down = false;
    };
    static const std::vector<KeyChange>& keyChanges() { return _keyChanges; }
    static bool keyHeld(const std::string& key);

    // Feeding, on the main thread.
    static void PointerDown(int fingerId, Vec2 position);
    static void PointerMove(int fingerId, Vec2 position);
    static void PointerUp(int fingerId, Vec2 position);
    static void PointerCancel(int fingerId);
    static void PressBack();
    static void LoseFocus();
    // The wheel turned by `notches` with the pointer at `position`; turns within a frame add up.
    static void Scroll(Vec2 position, Vec2 notches);
    // A key went down. A repeat (the keyboard's auto-repeat while a key is held) and a second down
    // of a key already held are ignored; so is an up of a key that is not held.
    static void KeyDown(const std::string& key, bool repeat = false);
    static void KeyUp(const std::string& key);
    // Any of the above, by kind.
    static void Feed(const InputEvent& event);

    static void AddKeyListener(KeyListener* listener);
    static void RemoveKeyListener(KeyListener* listener);

    static void AddSource(InputSource* source);
    static void RemoveSource(InputSource* source);

    // Frame loop: polls the sources and turns the events into this frame's touches.
    static void BeginFrame();
    static void Reset();

private:
    struct Finger {
        int id = 0;
        Vec2 position;
        Vec2 lastReported;
        bool down = false;        // currently held
        bool began = false;       // went down since the last frame
        bool ended = false;       // lifted since the last frame
        bool canceled = false;
        bool reportedBegan = false;
    };
    static Finger& FingerFor(int id);

    static inline std::vector<Touch> _touches;
    static inline std::vector<Finger> _fingers;
    static inline std::vector<InputSource*> _sources;
    static inline bool _backPressed = false;
    static inline Wheel _wheel;
    static inline Wheel _wheelQueued;
    static inline bool _backQueued = false;
    static inline bool _focusLost = false;
    static inline bool _focusLostQueued = false;
    static inline std::vector<std::string> _heldKeys;
    static inline std::vector<KeyChange> _keyChanges;
    static inline std::vector<KeyChange> _keyChangesQueued;
    static inline std::vector<KeyListener*> _keyListeners;
};

} // namespace engine
