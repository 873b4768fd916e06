#pragma once
#include <cstdint>
#include <string>

namespace engine {
class Label;
}

namespace tessaly::menus {

// Gives a label the current language's text font or number font (the default font before the
// tables are loaded).
void UseTextFont(engine::Label* label);
void UseNumberFont(engine::Label* label);

// A balance changed by `delta`, held between 0 and the largest int: no payment or reward ever
// makes a balance negative or wraps it.
int AddToBalance(int balance, std::int64_t delta);

} // namespace tessaly::menus
