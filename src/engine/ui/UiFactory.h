#pragma once
#include <string>

#include "engine/core/Math.h"

namespace engine {

class Node;
class Sprite;
class Image;
class Label;
class Button;
class Slider;
class Scrollbar;
class ScrollView;

// Small builders for scenes made in code. Positions are the anchored position of the node's
// centre relative to `anchor` in its parent (by default the parent's centre).
namespace ui {

Node* MakeNode(const std::string& name, Node* parent, Vec2 position, Vec2 size, Vec2 anchor = {0.5f, 0.5f});
// A node that fills its parent.
Node* MakeStretched(const std::string& name, Node* parent);
Image* AddImage(Node* node, const Sprite* sprite, Color color = {1, 1, 1, 1});
Image* MakeImage(const std::string& name, Node* parent, const char* sprite, Color color, Vec2 position, Vec2 size,
                 Vec2 anchor = {0.5f, 0.5f});
// A text label filling `node` (rtl: laid out right to left with the bidirectional algorithm).
Label* AddLabel(Node* node, const std::string& text, float fontSize, Color color, const char* font = nullptr,
                bool rtl = false);
// A button with a picture (sliced when the sprite has corners) and a caption as its child 0.
Button* MakeButton(const std::string& name, Node* parent, Vec2 position, Vec2 size, const char* sprite, Color color,
                   const std::string& caption, float fontSize, const char* font = nullptr, bool rtl = false);
// A horizontal bar with a background, a fill (child 0) and the slider on the node.
Slider* MakeSlider(const std::string& name, Node* parent, Vec2 position, Vec2 size, Color back, Color fill);
// A bar with a handle (child 0).
Scrollbar* MakeScrollbar(const std::string& name, Node* parent, Vec2 position, Vec2 size, Color back, Color handle,
                         bool vertical);
// A scroll view: a masked viewport (child 0) filling the node, and a content node inside it
// pinned to the top (vertical) or left (horizontal) edge.
ScrollView* MakeScrollView(const std::string& name, Node* parent, Vec2 position, Vec2 size, bool vertical,
                           Color background);

} // namespace ui
} // namespace engine
