#pragma once
#include <memory>
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/TextLayout.h"

namespace engine {

class Font;

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// A text in one font and size. The text is rasterized only when it, the font, the size, the
// wrapping width or the screen scale change; colour changes only tint the cached texture.
class Label : public Cloneable<Label, Graphic> {
public:
    Label();
    explicit Label(std::string text, float fontSize = 48, Color c = {1, 1, 1, 1});

    const std::string& text() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    // Null means the default Latin font.
    Font* font() const { return _font; }
    void SetFont(Font* font) { _font = font; }
    void SetFont(std::string_view resourcePath);

    float fontSize = 48;            // canvas units: the line height of the font's em
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;               // wraps at the rectangle's width
    // The base direction of a bidirectional label's lines (RtlLabel; a plain label is always
    // left to right).
    ParagraphDirection paragraphDirection = ParagraphDirection::Auto;

    // Lays out the text for the given pixels per canvas unit (what the renderer draws).
    TextLayoutResult Layout(float pixelsPerUnit) const;
    // Size of the laid-out text in canvas units (at scale 1).
    Vec2 PreferredSize() const;

    void Draw(Renderer& renderer, const DrawState& state) override;

protected:
    virtual bool bidi() const { return false; }

private:
    std::string _text;
    Font* _font = nullptr;
    struct Cache;
    std::shared_ptr<Cache> _cache;   // copies share the cached texture until they change
};

} // namespace engine
