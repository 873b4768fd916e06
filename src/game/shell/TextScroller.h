#pragma once
#include <string>
#include <unordered_map>

#include "engine/core/Behaviour.h"

namespace engine {
class Label;
class ScrollView;
}

namespace tessaly {

// Keeps a dialog's text box fitted to its text: the scroll view's content (holding the label) is
// as tall as the laid-out text, at least the box, so a short text sits in the middle of the box
// and a long one starts at the top and scrolls to its end. A new text starts at the top again.
class TextScroller : public engine::Cloneable<TextScroller, engine::Behaviour> {
public:
    engine::ScrollView* view = nullptr;
    engine::Label* label = nullptr;

    void Update() override;
    void OnCloned(const std::unordered_map<const engine::Node*, engine::Node*>& copies) override;

private:
    std::string _fitted;     // the text the content was last fitted to
    float _fittedWidth = -1;
};

} // namespace tessaly
