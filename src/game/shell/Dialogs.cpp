// The three dialogs and the toast: their operations on the scene objects DialogViews builds.
#include <cmath>
#include <exception>
#include <stdexcept>

#include "engine/core/Node.h"
#include "engine/platform/Log.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Label.h"
#include "engine/ui/RtlLabel.h"
#include "game/shell/BaseDialog.h"
#include "game/shell/LocalizedLabel.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/SharedResources.h"
#include "game/shell/Toast.h"
#include "game/shell/WaitingDialog.h"
#include "game/shell/YesOrNoDialog.h"
#include "game/state/LocalizationManager.h"

namespace tessaly {

namespace {
bool IsUnder(const engine::Node* node, const engine::Node* root) {
    for (const engine::Node* n = node; n; n = n->parent())
        if (n == root) return true;
    return false;
}

void NoTouches(engine::Node* node) {
    for (auto& c : node->components())
        if (auto* g = dynamic_cast<engine::Graphic*>(c.get())) g->raycastTarget = false;
    for (auto& child : node->children()) NoTouches(child.get());
}

std::shared_ptr<engine::AnimationController> OneShotScale(float duration, float from, float to) {
    auto c = std::make_shared<engine::AnimationController>();
    c->kind = engine::AnimationController::Kind::Pulse;
    c->name = "scale";
    c->duration = duration;
    c->from = from;
    c->to = to;
    c->loop = false;
    return c;
}

void Animate(engine::Node* node, std::shared_ptr<engine::AnimationController> controller) {
    if (!node) return;
    auto* animator = node->GetComponent<engine::Animator>();
    if (!animator) animator = node->AddComponent<engine::Animator>();
    animator->SetController(std::move(controller));
}

engine::Routine DestroyAfter(engine::Node* node, double seconds) {
    co_await engine::Seconds{seconds};
    engine::Node::Destroy(node);
}
} // namespace

namespace dialogs {

std::string Clipped(const std::string& text, std::size_t maxCodePoints) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;   // inside a character
        if (count == maxCodePoints) return text.substr(0, i) + "\xE2\x80\xA6";
        ++count;
    }
    return text;
}

void PlayOpen(engine::Node* root) {
    Animate(root, engine::AnimationController::Fade(BaseDialog::OPEN_SECONDS, 0, 1, false));
    Animate(root->GetChild(1), OneShotScale(BaseDialog::OPEN_SECONDS, 0.92f, 1));
}

void PlayClose(engine::Node* root) {
    engine::Node* parent = root->parent();
    engine::Node* ghost = engine::Node::Instantiate(root, parent);
    ghost->name = root->name + " (closing)";
    // Above the dialogs, below the shell's fader (its last child).
    if (parent && parent->childCount() >= 2) ghost->SetSiblingIndex(parent->childCount() - 2);
    ghost->SetActive(true);
    NoTouches(ghost);
    Animate(ghost, engine::AnimationController::Fade(BaseDialog::CLOSE_SECONDS, 1, 0, false));
    Animate(ghost->GetChild(1), OneShotScale(BaseDialog::CLOSE_SECONDS, 1, 0.94f));
    engine::StartRoutine(DestroyAfter(ghost, BaseDialog::CLOSE_SECONDS), ghost);
}

} // namespace dialogs

// ---- BaseDialog ----

bool BaseDialog::IsShowing() const {
    if (!dialogObject || dialogObject->isDestroyed()) return false;
    return dialogObject->activeSelf();
}

void BaseDialog::Open() {
    if (!dialogObject || dialogObject->isDestroyed()) throw std::runtime_error(std::string(name()) + " has no object");
    if (dialogObject->activeSelf()) return;
    dialogObject->SetActive(true);
    dialogs::PlayOpen(dialogObject);
}

void BaseDialog::Hide() {
    if (!IsShowing()) return;
    dialogObject->SetActive(false);
    dialogs::PlayClose(dialogObject);
}

bool BaseDialog::Close() {
    if (!IsShowing()) return false;
    if (isCancelable) Hide();
    return true;
}

void BaseDialog::Unbind(const engine::Node* shell) {
    if (dialogObject && IsUnder(dialogObject, shell)) dialogObject = nullptr;
}

engine::Node* BaseDialog::Part(const std::string& childName) const {
    engine::Node* holder = dialogObject ? dialogObject->GetChild(1) : nullptr;
    engine::Node* part = holder ? holder->FindChild(childName) : nullptr;
    if (!part) throw std::runtime_error(std::string(name()) + " has no part \"" + childName + "\"");
    return part;
}

engine::Button* BaseDialog::ButtonPart(const std::string& childName) const {
    auto* button = Part(childName)->GetComponent<engine::Button>();
    if (!button) throw std::runtime_error(std::string(name()) + ": \"" + childName + "\" is not a button");
    return button;
}

engine::Label* BaseDialog::CaptionOf(const std::string& childName) const {
    engine::Node* caption = Part(childName)->GetChild(0);
    auto* label = caption ? caption->GetComponent<engine::Label>() : nullptr;
    if (!label) throw std::runtime_error(std::string(name()) + ": \"" + childName + "\" has no caption");
    return label;
}

engine::Label* BaseDialog::LabelPart(const std::string& childName) const {
    auto* label = Part(childName)->GetComponent<engine::Label>();
    if (!label) throw std::runtime_error(std::string(name()) + ": \"" + childName + "\" is not a label");
    return label;
}

// ---- MessageDialog ----

void MessageDialog::Show() {
    Open();
    ButtonPart("Button Close")->onClick.AddListener([this] {
        SharedResources::Audio::PlayTabButtonSound();
        Hide();
    });
}

void MessageDialog::SetChangeLog(const std::string& changeLog) {
    Open();
    LocalizedLabel::ShowText(LabelPart("title"), dialogs::Clipped(changeLog, MAX_TEXT));
}

void MessageDialog::SetOnClickListener(std::function<void()> action, const std::string& txtButton) {
    LocalizedLabel::ShowText(CaptionOf("ok"), txtButton);
    auto& onClick = ButtonPart("ok")->onClick;
    onClick.RemoveAllListeners();
    onClick.AddListener([action = std::move(action)] {
        SharedResources::Audio::PlayTabButtonSound();
        if (action) action();
    });
}

void MessageDialog::SetCancelable(bool cancelable) {
    isCancelable = cancelable;
    if (!cancelable) {
        Part("Button Close")->SetActive(false);
        return;
    }
    CloseButton();
}

void MessageDialog::CloseButton() {
    engine::Button* close = ButtonPart("Button Close");
    close->node()->SetActive(true);
    close->onClick.RemoveAllListeners();
    close->onClick.AddListener([this] { Hide(); });
}

void MessageDialog::Dismiss() { Hide(); }

std::string MessageDialog::text() const {
    try {
        return LabelPart("title")->text();
    } catch (const std::exception&) {
        return "";
    }
}

// ---- YesOrNoDialog ----

void YesOrNoDialog::Show(std::function<void()> confirmAction, std::function<void()> cancelAction,
                         const std::string& dialogTitle) {
    Show(std::move(confirmAction), std::move(cancelAction), dialogTitle,
         LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::Yes),
         LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::No), false);
}

void YesOrNoDialog::Show(std::function<void()> confirmAction, std::function<void()> cancelAction,
                         const std::string& dialogTitle, const std::string& yes, const std::string& no,
                         bool stayOnTop) {
    Open();
    LocalizedLabel::ShowText(LabelPart("title"), dialogs::Clipped(dialogTitle, MessageDialog::MAX_TEXT));
    LocalizedLabel::ShowText(CaptionOf("confirm"), yes);
    LocalizedLabel::ShowText(CaptionOf("no"), no);
    auto bind = [this, stayOnTop](engine::Button* button, std::function<void()> action) {
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([this, stayOnTop, action = std::move(action)] {
            SharedResources::Audio::PlayTabButtonSound();
            if (action) action();
            if (!stayOnTop) Hide();
        });
    };
    bind(ButtonPart("confirm"), std::move(confirmAction));
    bind(ButtonPart("no"), std::move(cancelAction));
    auto& back = ButtonPart("backButton")->onClick;
    back.RemoveAllListeners();
    if (!stayOnTop)
        back.AddListener([this] {
            SharedResources::Audio::PlayTabButtonSound();
            Hide();
        });
    // Yes stands where the reader starts: on the left in English, on the right in Persian.
    float side = LocalizationManager::GetLocalizedFont() == LocalizationManager::FONT_FA ? 1.f : -1.f;
    engine::Node* confirm = Part("confirm");
    engine::Node* cancel = Part("no");
    float x = std::abs(confirm->rect.anchoredPosition.x);
    confirm->rect.anchoredPosition.x = side * x;
    cancel->rect.anchoredPosition.x = -side * x;
}

void YesOrNoDialog::Dismiss() { Hide(); }

std::string YesOrNoDialog::text() const {
    try {
        return LabelPart("title")->text();
    } catch (const std::exception&) {
        return "";
    }
}

// ---- WaitingDialog ----

void WaitingDialog::Show(std::function<void()>, bool) { Open(); }

void WaitingDialog::Dismiss() { Hide(); }

// ---- Toast ----

engine::RtlLabel* Toast::MessageLabel() {
    if (!dialogGo || dialogGo->isDestroyed()) return nullptr;
    engine::Node* strip = dialogGo->GetChild(0);
    engine::Node* text = strip ? strip->GetChild(0) : nullptr;
    return text && text->name == "text" ? text->GetComponent<engine::RtlLabel>() : nullptr;
}

bool Toast::IsShowing() { return dialogGo && !dialogGo->isDestroyed() && dialogGo->activeSelf(); }

void Toast::Unbind(const engine::Node* shell) {
    if (dialogGo && IsUnder(dialogGo, shell)) dialogGo = nullptr;
    _message = nullptr;
}

engine::Routine Toast::Show(std::string toastMessage, int seconds) {
    return Run(std::move(toastMessage), seconds * 1000LL, false);
}

engine::Routine Toast::Shows(std::string toastMessage, int seconds) {
    return Run(std::move(toastMessage), seconds * 1000LL, true);
}

engine::Routine Toast::Run(std::string toastMessage, long long ms, bool realTime) {
    _message = MessageLabel();
    if (!_message) throw std::runtime_error("the toast has no \"text\" label");
    LocalizedLabel::ShowText(_message, dialogs::Clipped(toastMessage, MessageDialog::MAX_TEXT / 4));
    if (!dialogGo->activeSelf()) {
        dialogGo->SetActive(true);
        Animate(dialogGo, engine::AnimationController::Fade(BaseDialog::OPEN_SECONDS, 0, 1, false));
    }
    if (realTime) co_await engine::RealMs{ms};
    else co_await engine::Seconds{ms / 1000.0};
    if (IsShowing()) {
        dialogGo->SetActive(false);
        dialogs::PlayClose(dialogGo);
    }
}

} // namespace tessaly
