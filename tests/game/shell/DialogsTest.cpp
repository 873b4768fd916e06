#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/Log.h"
#include "engine/render/RectMask.h"
#include "engine/ui/Button.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiFactory.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/ShellFixture.h"
#include "game/shell/Toast.h"
#include "game/shell/WaitingDialog.h"
#include "game/shell/YesOrNoDialog.h"
#include "game/state/LocalizationManager.h"

using namespace tessaly;

namespace {

// Canvas points of the dialogs' parts as DialogViews lays them out (the canvas centre is 540, 960).
const engine::Vec2 BACKDROP_CORNER{60, 120};
const engine::Vec2 MESSAGE_OK{540, 710};
const engine::Vec2 MESSAGE_CLOSE{930, 1250};
const engine::Vec2 CONFIRM_LEFT{330, 770};
const engine::Vec2 CONFIRM_RIGHT{750, 770};
const engine::Vec2 QUESTION_BACK{930, 1190};

class DialogsTest : public ShellFixture {
protected:
    void SetUp() override {
        LocalizationManager::LoadLocalizedText("EN");
        ShellFixture::SetUp();
    }
    MessageDialog& Message() { return *SharedResources::messageDialog; }
    YesOrNoDialog& Question() { return *SharedResources::yesOrNoDialog; }
    WaitingDialog& Busy() { return *SharedResources::waitingDialog; }
    engine::Node* Shell() { return SharedResources::sharedResources->node(); }
    engine::Node* PartOf(BaseDialog& d, const char* name) { return d.dialogObject->GetChild(1)->FindChild(name); }
    std::string Caption(BaseDialog& d, const char* name) {
        return PartOf(d, name)->GetChild(0)->GetComponent<engine::Label>()->text();
    }
    void Tap(engine::Vec2 at) {
        host.Tap(at);
        host.Step(2);
    }
    // Copies of closed dialogs that are still fading out.
    int ClosingCopies() {
        int n = 0;
        for (const auto& child : Shell()->children())
            if (child->name.find("(closing)") != std::string::npos && !child->isDestroyed()) ++n;
        return n;
    }
};

} // namespace

TEST_F(DialogsTest, DialogsAndToastAreTheShellsFirstFourChildrenHidden) {
    const char* names[] = {"WaitingDialog", "YesOrNoDialog", "MessageDialog", "Toast"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(Shell()->GetChild(i), nullptr);
        EXPECT_EQ(Shell()->GetChild(i)->name, names[i]);
        EXPECT_FALSE(Shell()->GetChild(i)->activeSelf());
    }
    EXPECT_EQ(Busy().dialogObject, Shell()->GetChild(0));
    EXPECT_EQ(Question().dialogObject, Shell()->GetChild(1));
    EXPECT_EQ(Message().dialogObject, Shell()->GetChild(2));
    EXPECT_EQ(Toast::dialogGo, Shell()->GetChild(3));
    // The fader stays the last child, above the dialogs.
    EXPECT_EQ(Shell()->GetChild(Shell()->childCount() - 1), SharedResources::sharedResources->sceneFaderCanvas);
    for (const char* part : {"title", "Button Close", "ok"}) EXPECT_NE(PartOf(Message(), part), nullptr) << part;
    for (const char* part : {"title", "confirm", "no", "backButton"})
        EXPECT_NE(PartOf(Question(), part), nullptr) << part;
    EXPECT_NE(Toast::MessageLabel(), nullptr);
}

TEST_F(DialogsTest, CloseHidesOnlyCancelableShowingDialogsAndIsShowingEndsAtOnce) {
    for (BaseDialog* d : std::vector<BaseDialog*>{&Busy(), &Question(), &Message()}) {
        SCOPED_TRACE(d->name());
        EXPECT_FALSE(d->Close());   // hidden: false, nothing changes
        EXPECT_FALSE(d->IsShowing());
        d->Open();
        EXPECT_TRUE(d->IsShowing());
        d->isCancelable = false;
        EXPECT_TRUE(d->Close());    // takes the key but stays up
        EXPECT_TRUE(d->IsShowing());
        d->isCancelable = true;
        EXPECT_TRUE(d->Close());
        // Inactive from the moment it is closed; a copy fades out and then goes.
        EXPECT_FALSE(d->IsShowing());
        EXPECT_FALSE(d->dialogObject->activeSelf());
        EXPECT_EQ(ClosingCopies(), 1);
        host.Step(20);
        EXPECT_EQ(ClosingCopies(), 0);
    }
    // A destroyed object counts as not showing.
    Message().Open();
    engine::Node* object = Message().dialogObject;
    engine::Node::Destroy(object);
    EXPECT_FALSE(Message().IsShowing());
    EXPECT_FALSE(Message().Close());
}

TEST_F(DialogsTest, TheBackdropTakesTouchesAndTheClosingCopyTakesNone) {
    int clicks = 0;
    auto* under = engine::ui::MakeButton("Under", nullptr, BACKDROP_CORNER - engine::Vec2{540, 960}, {100, 100},
                                         "tile", {1, 1, 1, 1}, "", 20);
    under->onClick.AddListener([&] { ++clicks; });
    host.Step();
    Tap(BACKDROP_CORNER);
    ASSERT_EQ(clicks, 1);   // nothing over it yet

    Busy().Show(nullptr, true);
    host.Step();
    Tap(BACKDROP_CORNER);
    EXPECT_EQ(clicks, 1);   // the dimmed backdrop took it
    EXPECT_TRUE(Busy().IsShowing());

    Busy().Dismiss();
    ASSERT_EQ(ClosingCopies(), 1);
    host.Tap(BACKDROP_CORNER);
    host.Step();
    EXPECT_EQ(ClosingCopies(), 1);   // still fading while the finger is down
    host.Step();
    EXPECT_EQ(clicks, 2);            // the fading copy let it through

    // The toast dims nothing and takes no touches.
    engine::StartRoutine(Toast::Show("hello", 3));
    host.Step();
    Tap(BACKDROP_CORNER);
    Tap({540, 260 + 10});
    EXPECT_EQ(clicks, 3);
    EXPECT_TRUE(Toast::IsShowing());
}

TEST_F(DialogsTest, MessageDialogCallOrdersAndListeners) {
    // SetChangeLog already shows the dialog.
    Message().SetChangeLog("New songs");
    EXPECT_TRUE(Message().IsShowing());
    EXPECT_EQ(Message().text(), "New songs");

    // Only the second listener runs; the main button does not hide the dialog.
    std::vector<int> ran;
    Message().SetOnClickListener([&] { ran.push_back(1); }, "First");
    Message().SetOnClickListener([&] { ran.push_back(2); }, "Update");
    EXPECT_EQ(Caption(Message(), "ok"), "Update");
    host.Step();
    Tap(MESSAGE_OK);
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_TRUE(Message().IsShowing());

    // Not cancelable: no close button, the back key's Close leaves it up, and that stays so for
    // the next message until SetCancelable(true) or CloseButton.
    Message().SetCancelable(false);
    EXPECT_FALSE(PartOf(Message(), "Button Close")->activeSelf());
    EXPECT_TRUE(Message().Close());
    EXPECT_TRUE(Message().IsShowing());
    Message().Dismiss();
    EXPECT_FALSE(Message().IsShowing());
    Message().Show();
    Message().SetChangeLog("Later");
    EXPECT_FALSE(Message().isCancelable);
    EXPECT_FALSE(PartOf(Message(), "Button Close")->activeSelf());
    EXPECT_TRUE(Message().Close());
    EXPECT_TRUE(Message().IsShowing());

    // CloseButton shows the button, which hides the dialog (isCancelable is left as it was).
    Message().CloseButton();
    EXPECT_TRUE(PartOf(Message(), "Button Close")->activeSelf());
    EXPECT_FALSE(Message().isCancelable);
    host.Step();
    Tap(MESSAGE_CLOSE);
    EXPECT_FALSE(Message().IsShowing());
    Message().SetCancelable(true);
    EXPECT_TRUE(Message().isCancelable);
    Message().Show();
    EXPECT_TRUE(Message().Close());
    EXPECT_FALSE(Message().IsShowing());
}

TEST_F(DialogsTest, MessageDialogPlaysTheTabSoundAndDismissIsAPlainOk) {
    auto* tab = SharedResources::Audio::TabButtonSound;
    Message().Show();
    Message().SetChangeLog("Refused");
    Message().SetOnClickListener([] { SharedResources::messageDialog->Dismiss(); },
                                 LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::Ok));
    EXPECT_EQ(Caption(Message(), "ok"), "Ok");
    host.Step();
    tab->Stop();
    Tap(MESSAGE_OK);
    EXPECT_FALSE(Message().IsShowing());
    EXPECT_TRUE(tab->isPlaying());
}

TEST_F(DialogsTest, AVeryLongTextIsCutOnAWholeCharacterAfter600Bytes) {
    std::string longText;
    while (longText.size() < 100 * 1024) longText += "تغییرات تازه: آهنگ‌های جدید ۱۲۳ ";
    Message().SetChangeLog(longText);
    std::string shown = Message().text();
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    const std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_LE(kept.size(), MessageDialog::MAX_TEXT);
    EXPECT_GT(kept.size(), MessageDialog::MAX_TEXT - 4) << "about 300 Persian letters";
    // Cut on a character boundary: the text is still valid UTF-8 up to the ellipsis.
    EXPECT_EQ(longText.compare(0, kept.size(), kept), 0);
    EXPECT_NE((static_cast<unsigned char>(longText[kept.size()]) & 0xC0), 0x80);
    Message().SetChangeLog(std::string(600, 'a'));
    EXPECT_EQ(Message().text(), std::string(600, 'a')) << "600 bytes fit whole";
}

// A long text starts at the top of its box, under the close button, and scrolls to its end with
// the wheel or a drag; a short one sits in the middle of the box as before.
TEST_F(DialogsTest, ALongTextStartsAtTheTopOfItsBoxAndScrollsToItsEnd) {
    std::string note;
    while (note.size() < 409) note += "New songs and a calmer menu for everyone. ";
    note.resize(409);
    Message().SetChangeLog(note);
    host.Step(2);
    engine::Label* label = PartOf(Message(), "title")->GetComponent<engine::Label>();
    engine::Node* view = PartOf(Message(), "TextBox");
    auto* scroll = view->GetComponent<engine::ScrollView>();
    ASSERT_NE(scroll, nullptr);
    const engine::Rect box = view->rect.WorldRect();
    const engine::Rect close = PartOf(Message(), "Button Close")->rect.WorldRect();
    EXPECT_LE(box.max.y, close.min.y + 1) << "the first line is not under the close button";
    const engine::Vec2 text = label->PreferredSize();
    ASSERT_GT(text.y, box.Size().y) << "the fixture's note is longer than its box";
    EXPECT_GE(label->node()->rect.WorldRect().Size().y, text.y - 1) << "the whole text has room";
    EXPECT_NEAR(label->node()->rect.WorldRect().max.y, box.max.y, 1) << "it starts at the top";

    for (int i = 0; i < 40; ++i) {
        engine::Input::Scroll(box.Center(), {0, -1});
        host.Step();
    }
    EXPECT_NEAR(label->node()->rect.WorldRect().min.y, box.min.y, 1) << "the wheel reaches the end";
    // A finger pulls the text down: what lies above comes back.
    const engine::Vec2 from = box.Center() + engine::Vec2{0, -150};
    host.Touch(0, from, engine::TouchPhase::Began);
    host.Step();
    for (int i = 1; i <= 10; ++i) {
        host.Touch(0, from + engine::Vec2{0, -90.0f * i}, engine::TouchPhase::Moved);
        host.Step();
    }
    host.Touch(0, from + engine::Vec2{0, -900}, engine::TouchPhase::Ended);
    host.Step(120);
    EXPECT_NEAR(label->node()->rect.WorldRect().max.y, box.max.y, 1) << "a drag comes back to the top";

    Message().SetChangeLog("Short news");
    host.Step(2);
    EXPECT_NEAR(label->node()->rect.WorldRect().max.y, box.max.y, 1);
    EXPECT_NEAR(label->node()->rect.WorldRect().min.y, box.min.y, 1) << "a short text fills the box, centred";
    EXPECT_EQ(label->alignment, engine::TextAnchor::MiddleCenter);
}

TEST_F(DialogsTest, ConfirmationButtonsRunTheirActionsAndTheBackButtonOnlyHides) {
    struct Case {
        engine::Vec2 at;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {CONFIRM_LEFT, {"yes"}},
        {CONFIRM_RIGHT, {"no"}},
        {QUESTION_BACK, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ran;
        Question().Show([&] { ran.push_back("yes"); }, [&] { ran.push_back("no"); },
                        LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::Quit));
        EXPECT_EQ(Question().text(), "Do You Want to Leave The Game?");
        EXPECT_EQ(Caption(Question(), "confirm"), "Yes");
        EXPECT_EQ(Caption(Question(), "no"), "No");
        host.Step();
        Tap(c.at);
        EXPECT_EQ(ran, c.expected);
        EXPECT_FALSE(Question().IsShowing());
        host.Step(20);
    }
    // stayOnTop: the buttons act and the dialog stays; the back button does nothing.
    int yes = 0;
    Question().Show([&] { ++yes; }, nullptr, "Sure?", "Go", "Stay", true);
    host.Step();
    Tap(CONFIRM_LEFT);
    Tap(CONFIRM_RIGHT);
    Tap(QUESTION_BACK);
    EXPECT_EQ(yes, 1);
    EXPECT_TRUE(Question().IsShowing());
    EXPECT_EQ(Caption(Question(), "confirm"), "Go");
}

TEST_F(DialogsTest, PersianConfirmationReadsRightToLeft) {
    LocalizationManager::LoadLocalizedText("FA");
    bool yes = false;
    Question().Show([&] { yes = true; }, nullptr,
                    LocalizationManager::GetLocalizedValue(LocalizationManager::Keys::Quit));
    EXPECT_EQ(Caption(Question(), "confirm"), "بله");
    auto* title = PartOf(Question(), "title")->GetComponent<engine::Label>();
    EXPECT_NE(dynamic_cast<engine::RtlLabel*>(title), nullptr);
    EXPECT_EQ(title->font()->resourcePath(), LocalizationManager::FONT_FA);
    host.Step();
    Tap(CONFIRM_RIGHT);   // Yes stands on the reader's first side
    EXPECT_TRUE(yes);
}

TEST_F(DialogsTest, ASecondToastReplacesTheTextAndTheFirstTimerHidesIt) {
    // 3 s toast; 1 s later a 4 s toast: its text shows, and both are gone 2 s later.
    engine::StartRoutine(Toast::Show("first", 3));
    host.Step(60);
    EXPECT_EQ(Toast::MessageLabel()->text(), "first");
    engine::StartRoutine(Toast::Show("second", 4));
    EXPECT_EQ(Toast::MessageLabel()->text(), "second");
    host.Step(118);
    EXPECT_TRUE(Toast::IsShowing());
    host.Step(4);
    EXPECT_FALSE(Toast::IsShowing());
    host.Step(200);
    EXPECT_FALSE(Toast::IsShowing());   // the second timer's end changes nothing
}

TEST_F(DialogsTest, AMissingPartFailsTheOperationWithALogLine) {
    std::vector<std::string> errors;
    engine::Log::SetListener([&](engine::LogLevel level, std::string_view line) {
        if (level == engine::LogLevel::Error) errors.emplace_back(line);
    });
    engine::Node::Destroy(PartOf(Message(), "ok"));
    host.Step();
    EXPECT_THROW(Message().SetOnClickListener(nullptr, "Ok"), std::exception);
    // A toast whose label is gone ends its routine with a log line and shows nothing.
    engine::Node::Destroy(Toast::dialogGo->GetChild(0));
    host.Step();
    engine::StartRoutine(Toast::Show("lost", 3));
    host.Step();
    EXPECT_FALSE(Toast::IsShowing());
    engine::Log::SetListener(nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("text"), std::string::npos);
}
