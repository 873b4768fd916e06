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

// `text` cut to at most `maxCodepoints` characters, with "…" where it was cut, never inside a
// UTF-8 sequence (so a 500-character title stays inside its row).
std::string Shorten(const std::string& text, int maxCodepoints);

// A balance changed by `delta`, held between 0 and the largest int: no payment or reward ever
// makes a balance negative or wraps it.
int AddToBalance(int balance, std::int64_t delta);

} // namespace tessaly::menus
