#pragma once
#include <string>

#include "engine/routine/Routine.h"

namespace engine {
class Behaviour;
}

namespace tessaly {

// The top bar's language toggle: the question, the switch between Persian and English, and the
// reload that starts the game again at the splash screen in the new language.
namespace LanguageReload {

// The toggle's click: asks, then switches; the routines run on `owner`.
void Ask(engine::Behaviour& owner);
// The confirmed switch: "FA" becomes "EN", anything else "FA"; stored, then the reload.
void Switch(engine::Behaviour& owner);
// Reloads `sceneName` (every "playground_" taken out) and destroys the objects that the
// first scene makes afresh: the shell, the top bar, the ad driver and the video SDK's object.
engine::Routine AsynchronousLoad(std::string sceneName);

} // namespace LanguageReload

} // namespace tessaly
