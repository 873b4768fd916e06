#pragma once
#include <string>

namespace engine {
class Label;
}

namespace tessaly {

// Puts the current language on a label: its text font or number font, and the text of a key,
// a given text or a number in the language's digits. Every screen's labels go through these.
// A label keeps the font it has while the language tables name none (before they are loaded);
// a null label is left alone.
namespace LocalizedLabel {

void UseFont(engine::Label* label, const std::string& path);
void UseTextFont(engine::Label* label);
void UseNumberFont(engine::Label* label);

// The localized value of `key` in the text font.
void Show(engine::Label* label, const std::string& key);
// `text` as it is, in the text font.
void ShowText(engine::Label* label, const std::string& text);
// `value` in the language's digits, in the number font.
void ShowNumber(engine::Label* label, int value);

} // namespace LocalizedLabel

} // namespace tessaly
