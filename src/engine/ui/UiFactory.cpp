#include "engine/ui/UiFactory.h"

#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/render/RectMask.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/render/Sprite.h"

namespace engine::ui {

Node* MakeNode(const std::string& name, Node* parent, Vec2 position, Vec2 size, Vec2 anchor) {
    Node* n = Node::Create(name, parent);
    n->rect.anchorMin = anchor;
    n->rect.anchorMax = anchor;
    n->rect.sizeDelta = size;
    n->rect.anchoredPosition = position;
    return n;
}

Node* MakeStretched(const std::string& name, Node* parent) {
    Node* n = Node::Create(name, parent);
    n->rect.Stretch();
    return n;
}

Image* AddImage(Node* node, const Sprite* sprite, Color color) {
    auto* image = node->AddComponent<Image>();
    image->SetSprite(sprite);
    image->color = color;
    return image;
}

Image* MakeImage(const std::string& name, Node* parent, const char* sprite, Color color, Vec2 position, Vec2 size,
                 Vec2 anchor) {
    Node* n = MakeNode(name, parent, position, size, anchor);
    return AddImage(n, sprite ? Sprite::Named(sprite) : nullptr, color);
}

Label* AddLabel(Node* node, const std::string& text, float fontSize, Color color, const char* font, bool rtl) {
    Label* label = rtl ? node->AddComponent<RtlLabel>() : node->AddComponent<Label>();
    label->SetText(text);
    label->fontSize = fontSize;
    label->color = color;
    if (font) label->SetFont(font);
    return label;
}

Button* MakeButton(const std::string& name, Node* parent, Vec2 position, Vec2 size, const char* sprite, Color color,
                   const std::string& caption, float fontSize, const char* font, bool rtl) {
    Node* n = MakeNode(name, parent, position, size);
    AddImage(n, sprite ? Sprite::Named(sprite) : nullptr, color);
    auto* button = n->AddComponent<Button>();
    Node* text = MakeStretched("Text", n);
    AddLabel(text, caption, fontSize, {1, 1, 1, 1}, font, rtl);
    return button;
}

Slider* MakeSlider(const std::string& name, Node* parent, Vec2 position, Vec2 size, Color back, Color fill) {
    Node* n = MakeNode(name, parent, position, size);
    AddImage(n, Sprite::Named("tile"), back);
    Node* f = MakeStretched("Fill", n);
    AddImage(f, Sprite::Named("tile"), fill);
    auto* slider = n->AddComponent<Slider>();
    slider->fillRect = f;
    slider->SetValueWithoutNotify(0);
    return slider;
}

Scrollbar* MakeScrollbar(const std::string& name, Node* parent, Vec2 position, Vec2 size, Color back, Color handle,
                         bool vertical) {
    Node* n = MakeNode(name, parent, position, size);
    AddImage(n, Sprite::Named("tile"), back);
    Node* h = MakeStretched("Handle", n);
    AddImage(h, Sprite::Named("tile"), handle);
    auto* bar = n->AddComponent<Scrollbar>();
    bar->handleRect = h;
    bar->direction = vertical ? Scrollbar::Direction::BottomToTop : Scrollbar::Direction::LeftToRight;
    bar->UpdateVisuals();
    return bar;
}

ScrollView* MakeScrollView(const std::string& name, Node* parent, Vec2 position, Vec2 size, bool vertical,
                           Color background) {
    Node* n = MakeNode(name, parent, position, size);
    Node* viewport = MakeStretched("Viewport", n);
    // The viewport's picture catches drags that start between the rows.
    AddImage(viewport, nullptr, background);
    viewport->AddComponent<RectMask>();
    Node* content = Node::Create("Content", viewport);
    if (vertical) {
        content->rect.anchorMin = {0, 1};
        content->rect.anchorMax = {1, 1};
        content->rect.pivot = {0.5f, 1};
        content->rect.sizeDelta = {0, size.y};
    } else {
        content->rect.anchorMin = {0, 0};
        content->rect.anchorMax = {0, 1};
        content->rect.pivot = {0, 0.5f};
        content->rect.sizeDelta = {size.x, 0};
    }
    content->rect.anchoredPosition = {0, 0};
    auto* sv = n->AddComponent<ScrollView>();
    sv->viewport = viewport;
    sv->content = content;
    sv->vertical = vertical;
    sv->horizontal = !vertical;
    return sv;
}

} // namespace engine::ui
