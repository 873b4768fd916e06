#include "game/gameplay/KeyBindingPanel.h"
#include "game/shell/Palette.h"

#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/render/Sprite.h"
#include "engine/routine/Routine.h"
#include "engine/routine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiFactory.h"
#include "game/shell/SharedResources.h"
#include "game/shell/ShellScenes.h"
#include "game/shell/Utilities.h"
#include "game/state/LocalizationManager.h"

namespace tessaly {

using engine::Color;
using engine::Node;
using engine::Vec2;
using Keys = LocalizationManager::Keys;
namespace ui = engine::ui;

namespace {

engine::Label* Text(const char* name, Node* parent, Vec2 at, Vec2 size, float fontSize, Color color) {
    engine::Label* label = ui::AddLabel(ui::MakeNode(name, parent, at, size), "", fontSize, color, nullptr, true);
    label->raycastTarget = false;
    return label;
}

engine::Button* Row(const std::string& name, Node* parent, Vec2 at, Vec2 size, Color color, float fontSize) {
    engine::Button* button = ui::MakeButton(name, parent, at, size, "tile", color, "", fontSize, nullptr, true);
    if (auto* face = button->node()->GetComponent<engine::Image>()) face->type = engine::Image::Type::Sliced;
    button->node()->GetChild(0)->GetComponent<engine::Label>()->raycastTarget = false;
    return button;
}

engine::Label* Caption(engine::Button* button) { return button->node()->GetChild(0)->GetComponent<engine::Label>(); }

std::string Number(int n) { return LocalizationManager::GetLocalizedNumber(n); }

} // namespace

KeyBindingPanel* KeyBindingPanel::Create(Node* parent) {
    Node* root = ui::MakeNode("KeyBindingPanel", parent, {0, 0}, PANEL_SIZE);
    auto* body = ui::AddImage(root, engine::Sprite::Named("panel"), Palette::WHITE);
    body->raycastTarget = true;   // a tap between the rows stays on the panel
    auto* panel = root->AddComponent<KeyBindingPanel>();
    panel->title = Text("Title", root, {0, 370}, {820, 90}, 62, Palette::INK);
    panel->hint = Text("Hint", root, {0, 285}, {820, 70}, 38, Palette::MUTED);
    for (int lane = 0; lane < GameRules::LANES; ++lane) {
        panel->rows[lane] = Row("Lane" + std::to_string(lane + 1), root, {0, 170.0f - lane * 120.0f}, {760, 100}, Palette::ROW, 50);
        panel->rows[lane]->onClick.AddListener([panel, lane] {
            SharedResources::Audio::PlayTabButtonSound();
            panel->Choose(lane);
        });
    }
    panel->message = Text("Message", root, {0, -300}, {820, 70}, 40, Palette::RED);
    panel->reset = Row("Reset", root, {0, -390}, {560, 90}, Palette::ACCENT, 44);
    panel->reset->onClick.AddListener([panel] {
        SharedResources::Audio::PlayTabButtonSound();
        KeyBindings::ResetToDefaults();
        panel->_waiting = -1;
        panel->Say("");
        panel->ShowRows();
    });
    return panel;
}

void KeyBindingPanel::Start() {
    const std::string& font = LocalizationManager::GetLocalizedFont();
    for (engine::Label* label : {title, hint, message})
        if (label && !font.empty()) label->SetFont(font);
    for (engine::Button* button : rows)
        if (button && !font.empty()) Caption(button)->SetFont(font);
    if (reset && !font.empty()) Caption(reset)->SetFont(font);
    if (title) title->SetText(LocalizationManager::GetLocalizedValue(Keys::KeysTitle));
    if (hint) hint->SetText(LocalizationManager::GetLocalizedValue(Keys::KeysHint));
    if (reset) Caption(reset)->SetText(LocalizationManager::GetLocalizedValue(Keys::KeysReset));
    // Keys that could not be read are played as D F J K: the player is told so.
    bool damaged = false;
    ShowRows(&damaged);
    if (damaged) Say(LocalizationManager::GetLocalizedValue(Keys::KeysDamaged));
}

void KeyBindingPanel::Update() {
    if (_waiting < 0) return;
    // The back key (Escape) never binds: it stops the wait.
    if (engine::Input::backPressed() && TakeBack()) return;
    for (const auto& change : engine::Input::keyChanges())
        if (change.down) {
            TakeKey(change.key);
            return;
        }
}

bool KeyBindingPanel::TakeBack() {
    if (_backTakenFrame == engine::Time::frameCount) return true;
    if (_waiting < 0) return false;
    _backTakenFrame = engine::Time::frameCount;
    _waiting = -1;
    Say("");
    ShowRows();
    return true;
}

void KeyBindingPanel::Choose(int lane) {
    if (lane < 0 || lane >= GameRules::LANES) return;
    _waiting = _waiting == lane ? -1 : lane;
    Say("");
    ShowRows();
}

void KeyBindingPanel::TakeKey(const std::string& key) {
    if (_waiting < 0) return;
    const KeyBindings::Result result = KeyBindings::Bind(_waiting, key);
    using Status = KeyBindings::Result::Status;
    switch (result.status) {
        case Status::Bound:
        case Status::Unchanged:
            _waiting = -1;
            Say("");
            break;
        case Status::Taken:
            // The row keeps waiting: the player presses another key, or taps the row to keep it.
            Say(Utilities::Fulfill(LocalizationManager::GetLocalizedValue(Keys::KeysTaken), {key, Number(result.otherLane + 1)}));
            break;
        case Status::NotAKey:
            Say(LocalizationManager::GetLocalizedValue(Keys::KeysNotALaneKey));
            break;
    }
    ShowRows();
}

std::string KeyBindingPanel::rowText(int lane) const {
    return rows[lane] ? Caption(rows[lane])->text() : std::string();
}

const std::string& KeyBindingPanel::messageText() const {
    static const std::string none;
    return message ? message->text() : none;
}

void KeyBindingPanel::Say(const std::string& text) {
    if (message) message->SetText(text);
}

void KeyBindingPanel::ShowRows(bool* damaged) {
    const KeyBindings::Keys keys = KeyBindings::Load(damaged);
    for (int lane = 0; lane < GameRules::LANES; ++lane) {
        engine::Button* row = rows[lane];
        if (!row) continue;
        const bool waiting = lane == _waiting;
        const std::string text =
            waiting ? Utilities::Fulfill(LocalizationManager::GetLocalizedValue(Keys::KeysPressAKey), Number(lane + 1))
                    : Utilities::Fulfill(LocalizationManager::GetLocalizedValue(Keys::KeysLaneRow),
                                         {Number(lane + 1), keys[lane]});
        Caption(row)->SetText(text);
        Caption(row)->color = waiting ? Color{1, 1, 1, 1} : Palette::INK;
        if (auto* face = row->node()->GetComponent<engine::Image>()) face->color = waiting ? Palette::ACCENT : Palette::ROW;
    }
}

void KeyBindingPanel::RegisterPreview() {
    engine::SceneManager::Register(ShellScenes::PREVIEW_PREFIX + "KeyBindings", [] {
        Node* root = ui::MakeStretched("KeyBindingsPreview", nullptr);
        ui::AddImage(root, engine::Sprite::Named("white"), Palette::BOARD);
        KeyBindingPanel* panel = Create(root);
        // Once it has started: lane 1 waits for a key, and J (lane 3's) is refused.
        panel->StartRoutine([](KeyBindingPanel* panel) -> engine::Routine {
            co_await engine::NextFrame{};
            panel->Choose(0);
            panel->TakeKey("J");
        }(panel));
    });
}

} // namespace tessaly
