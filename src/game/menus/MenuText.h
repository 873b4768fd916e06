#pragma once
#include <string>

namespace engine {
class Label;
}

namespace tessaly::menus {

// Gives a label the current language's text font or number font (the default font before the
// tables are loaded).
void UseTextFont(engine::Label* label);
void UseNumberFont(engine::Label* label);

} // namespace tessaly::menus
