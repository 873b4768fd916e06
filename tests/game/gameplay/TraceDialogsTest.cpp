#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/gameplay/GameTrace.h"
#include "game/shell/MessageDialog.h"
#include "game/shell/ShellFixture.h"
#include "game/shell/Toast.h"
#include "game/shell/YesOrNoDialog.h"
#include "game/state/LocalizationManager.h"

using namespace tessaly;

namespace {

std::vector<nlohmann::json> gLines;

class TraceDialogsTest : public ShellFixture {
protected:
    void SetUp() override {
        LocalizationManager::LoadLocalizedText("EN");
        gLines.clear();
        GameTrace::SetListener([](const std::string& line) { gLines.push_back(nlohmann::json::parse(line)); });
        ShellFixture::SetUp();
    }
    void TearDown() override {
        GameTrace::SetListener(nullptr);
        ShellFixture::TearDown();
    }
    // The dialog lines as "<dialog> <shown> <text>".
    std::vector<std::string> DialogLines() {
        std::vector<std::string> out;
        for (const auto& line : gLines)
            if (line["event"] == "dialog")
                out.push_back(line["dialog"].get<std::string>() + (line["shown"].get<bool>() ? " shown " : " hidden") +
                              (line.contains("text") ? line["text"].get<std::string>() : ""));
        return out;
    }
};

} // namespace

TEST_F(TraceDialogsTest, ADialogLineForEveryShowHideAndNewTextAsTheFrameLeftIt) {
    // Shown and given its text in one frame: one line with the final text.
    SharedResources::messageDialog->Show();
    SharedResources::messageDialog->SetChangeLog("Refused");
    host.Step();
    SharedResources::messageDialog->SetChangeLog("Refused again");
    host.Step(3);
    SharedResources::messageDialog->Dismiss();
    SharedResources::yesOrNoDialog->Show(nullptr, nullptr, "Quit?");
    host.Step();
    engine::StartRoutine(Toast::Show("No connection", 3));
    SharedResources::yesOrNoDialog->Dismiss();
    host.Step(200);
    // Within one frame the lines come in the shell's child order: busy, question, message, toast.
    const std::vector<std::string> expected = {
        "MessageDialog shown Refused", "MessageDialog shown Refused again", "YesOrNoDialog shown Quit?",
        "MessageDialog hidden",        "YesOrNoDialog hidden",              "Toast shown No connection",
        "Toast hidden",
    };
    EXPECT_EQ(DialogLines(), expected);
    // The page line of the splash came first.
    ASSERT_FALSE(gLines.empty());
    EXPECT_EQ(gLines.front()["event"], "page");
    EXPECT_EQ(gLines.front()["page"], "SplashScreen");
}
