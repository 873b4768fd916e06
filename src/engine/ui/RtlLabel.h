#pragma once
#include <string>

#include "engine/ui/Label.h"

namespace engine {

// A text laid out with the bidirectional algorithm: Persian and mixed texts read right to left,
// numbers and Latin words inside them left to right, each run shaped on its own.
class RtlLabel : public Cloneable<RtlLabel, Label> {
public:
    RtlLabel() = default;
    explicit RtlLabel(std::string text, float size = 48, Color c = {1, 1, 1, 1}) {
        SetText(std::move(text));
        fontSize = size;
        color = c;
    }

protected:
    bool bidi() const override { return true; }
};

} // namespace engine
