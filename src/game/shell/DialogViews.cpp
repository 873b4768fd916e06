#include "game/shell/DialogViews.h"

#include "engine/core/Node.h"
#include "engine/render/RectMask.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/UiFactory.h"
#include "game/shell/GamePictures.h"
#include "game/shell/Palette.h"
#include "game/shell/ProgressAnimation.h"
#include "game/shell/SetName.h"

namespace tessaly {

namespace {
using engine::Color;
using engine::Vec2;
namespace ui = engine::ui;

engine::RtlLabel* AddText(engine::Node* node, float size, Color color) {
    auto* label = node->AddComponent<engine::RtlLabel>("", size, color);
    label->raycastTarget = false;
    return label;
}

// The dialog's root (hidden), its backdrop and the panel holder with shadow and body.
engine::Node* Frame(const char* name, engine::Node* shell, Vec2 panelSize) {
    engine::Node* root = ui::MakeStretched(name, shell);
    root->AddComponent<engine::Animator>();
    engine::Node* backdrop = ui::MakeStretched("Backdrop", root);
    ui::AddImage(backdrop, nullptr, Palette::BACKDROP);   // takes every touch that misses the panel
    engine::Node* holder = ui::MakeNode("Panel", root, {0, 0}, panelSize);
    holder->AddComponent<engine::Animator>();
    ui::AddImage(ui::MakeNode("Shadow", holder, {0, -14}, panelSize + Vec2{24, 24}),
                 engine::Sprite::Named("tile"), Palette::SHADOW)
        ->raycastTarget = false;
    auto* body = ui::AddImage(ui::MakeStretched("Body", holder), engine::Sprite::Named("tile"), Palette::WHITE);
    body->type = engine::Image::Type::Sliced;
    root->SetActive(false);
    return root;
}

engine::Button* TextButton(const char* name, engine::Node* parent, Vec2 position, Vec2 size, Color color) {
    auto* button = ui::MakeButton(name, parent, position, size, "tile", color, "", 50, nullptr, true);
    static_cast<engine::Image*>(button->node()->GetComponent<engine::Image>())->type = engine::Image::Type::Sliced;
    button->node()->GetChild(0)->GetComponent<engine::Label>()->raycastTarget = false;
    return button;
}

engine::Button* CornerClose(const char* name, engine::Node* panel, Vec2 panelSize) {
    engine::Node* n = ui::MakeNode(name, panel, {panelSize.x / 2 - 70, panelSize.y / 2 - 70}, {96, 96});
    ui::AddImage(n, GamePictures::Named("circle"), Color::Rgb(0xEEF0F4));
    auto* button = n->AddComponent<engine::Button>();
    ui::AddImage(ui::MakeNode("Icon", n, {0, 0}, {60, 60}), GamePictures::Named("close"))->raycastTarget =
        false;
    return button;
}

// A masked box for a text that may be long: it never draws outside the box.
engine::RtlLabel* TextBox(const char* name, engine::Node* panel, Vec2 position, Vec2 size, float fontSize) {
    engine::Node* box = ui::MakeNode("TextBox", panel, position, size);
    box->AddComponent<engine::RectMask>();
    engine::Node* text = ui::MakeStretched(name, box);
    return AddText(text, fontSize, Palette::INK);
}

void BuildWaiting(engine::Node* shell) {
    const Vec2 size{560, 460};
    engine::Node* root = Frame("WaitingDialog", shell, size);
    engine::Node* panel = root->GetChild(1);
    DialogViews::MakeSpinner(panel, 150, 60);
    engine::Node* label = ui::MakeNode("Label", panel, {0, -130}, {500, 90});
    auto* setName = label->AddComponent<SetName>();
    setName->go = AddText(label, 46, Palette::INK);
}

void BuildYesOrNo(engine::Node* shell) {
    const Vec2 size{920, 600};
    engine::Node* panel = Frame("YesOrNoDialog", shell, size)->GetChild(1);
    TextBox("title", panel, {0, 70}, {800, 300}, 54);
    TextButton("confirm", panel, {-210, -190}, {360, 130}, Palette::CONFIRM);
    TextButton("no", panel, {210, -190}, {360, 130}, Palette::MUTED_FAINT);
    CornerClose("backButton", panel, size);
}

void BuildMessage(engine::Node* shell) {
    const Vec2 size{920, 720};
    engine::Node* panel = Frame("MessageDialog", shell, size)->GetChild(1);
    TextBox("title", panel, {0, 90}, {800, 420}, 46);
    TextButton("ok", panel, {0, -250}, {460, 130}, Palette::BUTTON_BLUE);
    CornerClose("Button Close", panel, size);
}

void BuildToast(engine::Node* shell) {
    // The root is the strip's shadow; the strip (child 0) holds the text (its child 0).
    engine::Node* root = ui::MakeNode("Toast", shell, {0, 250}, {920, 170}, {0.5f, 0});
    ui::AddImage(root, engine::Sprite::Named("tile"), Palette::SHADOW)->raycastTarget = false;
    root->AddComponent<engine::Animator>();
    engine::Node* strip = ui::MakeNode("Strip", root, {0, 10}, {900, 150});
    auto* back = ui::AddImage(strip, engine::Sprite::Named("tile"), Color::Rgb(0x2B3147));
    back->type = engine::Image::Type::Sliced;
    back->raycastTarget = false;
    engine::Node* text = ui::MakeNode("text", strip, {0, 0}, {840, 130});
    AddText(text, 44, Palette::WHITE);
    root->SetActive(false);
}
} // namespace

engine::Node* DialogViews::MakeSpinner(engine::Node* parent, float size, float y) {
    engine::Node* spinner = ui::MakeNode("Spinner", parent, {0, y}, {size, size});
    ui::AddImage(spinner, engine::Sprite::Named("ring"), Color::Rgb(0x3A7BD5, 0.18f))->raycastTarget = false;
    engine::Node* arc = ui::MakeStretched("Arc", spinner);
    auto* image = ui::AddImage(arc, engine::Sprite::Named("ring"), Palette::BUTTON_BLUE);
    image->type = engine::Image::Type::Filled;
    image->fillMethod = engine::Image::FillMethod::Radial360;
    image->SetFillAmount(0.3f);
    image->raycastTarget = false;
    arc->AddComponent<ProgressAnimation>()->rotateSpeed = -300;   // clockwise
    return spinner;
}

void DialogViews::Build(engine::Node* shell) {
    BuildWaiting(shell);
    BuildYesOrNo(shell);
    BuildMessage(shell);
    BuildToast(shell);
}

} // namespace tessaly
