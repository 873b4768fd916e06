#pragma once
#include <string>

namespace engine {
class Label;
}

namespace tessaly {

// Sets the label to the localized text of `key` in the language's text font.
void ApplyLocalizedText(engine::Label* label, const std::string& key);

} // namespace tessaly
