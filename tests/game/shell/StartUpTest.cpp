#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Node.h"
#include "engine/ui/RtlLabel.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/net/Crypto.h"
#include "game/shell/StartUpFixture.h"
#include "game/shell/Toast.h"

using namespace tessaly;

namespace {

const engine::Vec2 MESSAGE_OK{540, 710};
const engine::Vec2 CONFIRM_LEFT{330, 770};
const engine::Vec2 CONFIRM_RIGHT{750, 770};

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::filesystem::path CredentialsFile() {
    return engine::Files::PersistentDataPath() / "UserData" / Config::USER_DATA_FILE_NAME;
}

class StartUpTest : public StartUpFixture {};

} // namespace

TEST_F(StartUpTest, FirstLaunchWithoutANetworkOpensTheMenuOnTheBuiltInCatalog) {
    Launch();
    EXPECT_EQ(SharedResources::CURRENT_PAGE, "");   // the probe has not answered yet
    ASSERT_TRUE(UntilGateOpens());
    EXPECT_FALSE(AccountManager::IsLoggedIn());
    EXPECT_EQ(AccountManager::GetUserId(), 0);
    // The built-in catalog, stored with its charts, and the one seeded unlock entry.
    EXPECT_EQ(SharedData::AssetsCatalog.size(), 5u);
    EXPECT_EQ(AccountManager::GetCatalogList(), SharedData::FirstCatalogListMusic);
    EXPECT_EQ(AccountManager::GetCatalogUnlock(), R"({"Exo":true})");
    EXPECT_EQ(SharedData::UserData::Language, Config::DEFAULT_LANGUAGE_CODE());

    // The splash stays the page for 1500 ms, then the main menu is requested and loaded.
    host.Step(88);
    EXPECT_EQ(SharedResources::CURRENT_PAGE, Config::PAGE_SPALSH_SCREEN);
    host.Step(3);
    EXPECT_EQ(SharedResources::CURRENT_PAGE, Config::PAGE_MAIN_MENU);
    ASSERT_TRUE(UntilMainMenu());
    EXPECT_TRUE(SharedResources::Audio::BackgroundMusic->isPlaying());
    EXPECT_FALSE(Message().IsShowing());
}

TEST_F(StartUpTest, FirstLaunchRegistersAGuestAndTheSecondLaunchDoesNot) {
    StartServer();
    Launch();
    ASSERT_TRUE(UntilGateOpens());
    ASSERT_TRUE(AccountManager::IsLoggedIn());
    const int id = AccountManager::GetUserId();
    EXPECT_GT(id, 0);
    EXPECT_EQ(SharedData::UserData::UserId, id);
    // The credentials file holds the server's credential encrypted, not in clear.
    DataClass stored = Crypto::LoadCredentials();
    ASSERT_TRUE(stored.account.has_value());
    ASSERT_TRUE(stored.account->credential.has_value());
    EXPECT_FALSE(stored.account->credential->empty());
    EXPECT_EQ(ReadFile(CredentialsFile()).find(*stored.account->credential), std::string::npos);
    ASSERT_TRUE(UntilMainMenu());

    // The next launch is logged in in its very first frame: the gate opens at once.
    Relaunch();
    EXPECT_EQ(SharedResources::CURRENT_PAGE, Config::PAGE_SPALSH_SCREEN);
    EXPECT_EQ(AccountManager::GetUserId(), id);
    ASSERT_TRUE(UntilMainMenu());
    EXPECT_EQ(AccountManager::GetUserId(), id);
}

TEST_F(StartUpTest, UpdateOffers) {
    struct Case {
        const char* name;
        int versionAboveApp;
        bool force;
        bool shows;
    };
    const Case cases[] = {
        {"forced", 1, true, true},
        {"optional", 5, false, true},
        {"same version", 0, false, false},
        {"older", -1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer(Config::APP_VERSION() + c.versionAboveApp, c.force, "Faster songs");
        Relaunch();
        ASSERT_TRUE(UntilMainMenu());
        // The update check's reply came before the menu (the gate waits 1500 ms); give it time anyway.
        host.StepUntil([&] { return Message().IsShowing(); }, c.shows ? 3600 : 120);
        ASSERT_EQ(Message().IsShowing(), c.shows);
        if (!c.shows) continue;
        EXPECT_EQ(Message().text(), "Faster songs");
        engine::Node* close = Message().dialogObject->GetChild(1)->FindChild("Button Close");
        EXPECT_EQ(close->activeSelf(), !c.force);
        EXPECT_EQ(Message().isCancelable, !c.force);

        // The main button opens the market page and the dialog stays.
        host.Step(30);   // the menu's fade is over
        opened.clear();
        host.Tap(MESSAGE_OK);
        host.Step(2);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], Config::MARKET_INTENT_URI_PAGE() + Config::APPLICATION_ID());
        EXPECT_TRUE(Message().IsShowing());

        // The back key closes only the optional offer; a forced one takes the key and stays.
        host.PressBack();
        host.Step(2);
        EXPECT_EQ(Message().IsShowing(), c.force);
        EXPECT_FALSE(SharedResources::yesOrNoDialog->IsShowing());   // the key did nothing else
        EXPECT_FALSE(engine::Application::quitRequested());
        server.reset();
    }
}

TEST_F(StartUpTest, TheBackKeyDuringTheGatesWaitQuits) {
    Launch();
    ASSERT_TRUE(UntilGateOpens());
    host.Step(30);
    host.PressBack();
    host.Step(2);
    EXPECT_TRUE(engine::Application::quitRequested());
}

TEST_F(StartUpTest, TheBackKeyBeforeTheGateOpensDoesNothing) {
    Launch();
    ASSERT_EQ(SharedResources::CURRENT_PAGE, "");
    host.PressBack();
    host.Step(2);
    EXPECT_FALSE(engine::Application::quitRequested());
}

TEST_F(StartUpTest, QuittingFromTheMainMenusQuestion) {
    Launch();
    ASSERT_TRUE(UntilMainMenu());
    host.Step(30);
    auto& question = *SharedResources::yesOrNoDialog;
    // "No" only closes it.
    host.PressBack();
    host.Step(2);
    ASSERT_TRUE(question.IsShowing());
    EXPECT_EQ(question.text(), LocalizationManager::GetLocalizedValue("Quit"));
    host.Tap(CONFIRM_RIGHT);
    host.Step(2);
    EXPECT_FALSE(question.IsShowing());
    EXPECT_FALSE(engine::Application::quitRequested());
    // The back key on the open question closes it too.
    host.PressBack();
    host.Step(2);
    ASSERT_TRUE(question.IsShowing());
    host.PressBack();
    host.Step(2);
    EXPECT_FALSE(question.IsShowing());
    EXPECT_FALSE(engine::Application::quitRequested());
    // "Yes" quits.
    host.PressBack();
    host.Step(2);
    host.Tap(CONFIRM_LEFT);
    host.Step(2);
    EXPECT_TRUE(engine::Application::quitRequested());
}

TEST_F(StartUpTest, RegistrationRepliesThatAreNotASuccess) {
    struct Case {
        const char* name;
        std::string frame;        // what the socket link answers to the registration (raw bytes)
        bool goesOn;              // start-up goes on without an account (and says so in a toast)
        const char* message;      // the message dialog's text, or null when none shows
    };
    const Case cases[] = {
        {"refused with a message", test::FrameServer::Frame(R"({"response":-100,"message":"Guests are closed today"})"),
         false, "Guests are closed today"},
        {"accepted without an account", test::FrameServer::Frame(R"({"response":100})"), false, nullptr},
        {"garbage", test::FrameServer::Frame("<html>not json"), true, nullptr},
        {"closed without a reply", "", true, nullptr},
        {"a header promising more than comes", std::string("\0\0\0\0\0\0\0\1\0\0", 10) + "{", true, nullptr},
    };
    StartServer();   // for the probe's page only
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string frame = c.frame;
        test::FrameServer game([frame](const std::string& body) {
            return body.find("1063") != std::string::npos ? frame : test::FrameServer::Frame("{}");
        });
        TransportDriver::ResetLinkState();
        TransportDriver::SetServerPort(game.port());
        TransportDriver::SetServerLink("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/tessaly/api/v1/");
        std::filesystem::remove(CredentialsFile());
        AccountManager::SetUserId(0);
        Relaunch();
        host.StepUntil([&] { return !game.requests().empty() && (Toast::IsShowing() || Message().IsShowing() ||
                                                             engine::Node::Find("Retry")->activeSelf()); });
        engine::Node* retry = engine::Node::Find("Retry");
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->activeSelf(), !c.goesOn);
        EXPECT_EQ(Toast::IsShowing(), c.goesOn);
        if (c.goesOn) {
            EXPECT_EQ(Toast::MessageLabel()->text(), LocalizationManager::GetLocalizedValue("NoConnectionPleaseTryAgain"));
        }
        EXPECT_EQ(Message().IsShowing(), c.message != nullptr);
        if (c.message) {
            EXPECT_EQ(Message().text(), c.message);
        }
        // The stored profile is as it was.
        EXPECT_EQ(AccountManager::GetUserId(), 0);
        EXPECT_FALSE(std::filesystem::exists(CredentialsFile()));
        // Without an account the menu opens only when start-up went on.
        const bool menu = UntilMainMenu() ;
        EXPECT_EQ(menu, c.goesOn);
    }
}

TEST_F(StartUpTest, TheSplashsRetryRegistersOnceTheServerAgrees) {
    StartServer();
    std::atomic<bool> agree{false};
    test::FrameServer game([&agree](const std::string& body) {
        if (body.find("1063") == std::string::npos) return test::FrameServer::Frame("{}");
        return test::FrameServer::Frame(agree ? R"({"response":100,"account":{"id":77,"gamerTag":"Guest77","credential":"c-77"}})"
                                              : R"({"response":-100,"message":"Try later"})");
    });
    TransportDriver::SetServerPort(game.port());
    Launch();
    ASSERT_TRUE(host.StepUntil([] { return engine::Node::Find("Retry")->activeSelf(); }));
    engine::Node* retry = engine::Node::Find("Retry");
    EXPECT_EQ(retry->GetChild(0)->GetComponent<engine::Label>()->text(), LocalizationManager::GetLocalizedValue("Register"));
    EXPECT_TRUE(Message().IsShowing());
    host.PressBack();   // the message goes; the gate stays closed
    host.Step(2);
    EXPECT_FALSE(Message().IsShowing());
    host.Step(200);
    EXPECT_EQ(SharedResources::CURRENT_PAGE, "");

    agree = true;
    retry->GetComponent<engine::Button>()->Click();
    EXPECT_FALSE(retry->activeSelf());
    ASSERT_TRUE(UntilMainMenu());
    EXPECT_EQ(AccountManager::GetUserId(), 77);
    EXPECT_TRUE(AccountManager::IsLoggedIn());
}

TEST_F(StartUpTest, TheLanguageSwitchRestartsTheShellOnTheMainMenu) {
    Launch();
    ASSERT_TRUE(UntilMainMenu());
    host.Step(30);
    // The top bar's switch: the new language stored, the splash loaded, the shell destroyed.
    AccountManager::SetLanguage("FA");
    engine::Node::Destroy(SharedResources::sharedResources->node());
    ASSERT_TRUE(engine::SceneManager::Load(Config::PAGE_SPALSH_SCREEN));
    host.Step();
    auto* fresh = SharedResources::sharedResources;
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(LocalizationManager::GetLocalizedValue("Yes"), "بله");
    EXPECT_EQ(SharedData::UserData::Language, "FA");
    // Its first scene check loads the main menu at once, in the new language.
    ASSERT_TRUE(UntilMainMenu());
    ASSERT_TRUE(UntilGateOpens());
    // The gate: the splash for 1500 ms, then the main menu again without a second load.
    ASSERT_TRUE(host.StepUntil([&] { return !fresh->sceneFaderCanvas->activeSelf(); }, 30));   // the first load's fade
    int fadeFrames = 0;
    for (int i = 0; i < 110; ++i) {
        host.Step();
        if (fresh->sceneFaderCanvas->activeSelf()) ++fadeFrames;
    }
    EXPECT_EQ(SharedResources::CURRENT_PAGE, Config::PAGE_MAIN_MENU);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), Config::PAGE_MAIN_MENU);
    EXPECT_EQ(fadeFrames, 0);
    EXPECT_TRUE(SharedResources::Audio::BackgroundMusic->isPlaying());
}

TEST_F(StartUpTest, UpdateRepliesThatAreLongOrBroken) {
    std::string longChanges;
    while (longChanges.size() < 100 * 1024) longChanges += "آهنگ‌های تازه و رفع اشکال ۱۲۳ — ";
    struct Case {
        const char* name;
        std::string body;   // the reply to the update check
        bool shows;
    };
    const Case cases[] = {
        {"100 KB of right-to-left change notes",
         nlohmann::json{{"response", 100}, {"updateInfo", {{"version", 999}, {"changes", longChanges}}}}.dump(), true},
        {"garbage", "{\"response\":100,\"updateInfo\":", false},
        {"no update info", R"({"response":100})", false},
        {"refused", R"({"response":-100,"updateInfo":{"version":999}})", false},
    };
    AccountManager::SetUserId(5);   // logged in: no registration
    ASSERT_TRUE(SharedResources::SaveCredential(5, std::string("c-5")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = c.body;
        test::FrameServer game([body](const std::string& request) {
            return test::FrameServer::Frame(request.find("\"request\":1000") != std::string::npos ? body : "{}");
        });
        TransportDriver::ResetLinkState();
        TransportDriver::SetServerPort(game.port());
        Relaunch();
        ASSERT_TRUE(UntilMainMenu());
        host.StepUntil([&] { return Message().IsShowing(); }, c.shows ? 3600 : 180);
        ASSERT_EQ(Message().IsShowing(), c.shows);
        if (!c.shows) continue;
        // Cut to a readable length inside the panel's masked box, which lies inside the screen.
        EXPECT_LT(Message().text().size(), 4000u);
        engine::Node* box = Message().dialogObject->GetChild(1)->FindChild("title")->parent();
        engine::Rect r = box->rect.WorldRect();
        EXPECT_GE(r.min.x, 0);
        EXPECT_GE(r.min.y, 0);
        EXPECT_LE(r.max.x, 1080);
        EXPECT_LE(r.max.y, 1920);
        EXPECT_EQ(AccountManager::GetUserId(), 5);
    }
}

TEST_F(StartUpTest, ARegistrationWhoseCredentialsCannotBeStoredLeavesTheProfileAsItWas) {
    StartServer();
    // A file where the credentials folder should be: the credentials cannot be written.
    std::filesystem::remove_all(CredentialsFile().parent_path());
    std::ofstream(CredentialsFile().parent_path()) << "in the way";
    Launch();
    ASSERT_TRUE(host.StepUntil([] { return engine::Node::Find("Retry")->activeSelf(); }));
    EXPECT_EQ(AccountManager::GetUserId(), 0);
    EXPECT_EQ(SharedData::UserData::UserId, 0);
    EXPECT_FALSE(AccountManager::IsLoggedIn());
    EXPECT_EQ(SharedResources::CURRENT_PAGE, "");   // the gate stays closed; the splash offers a retry
}

TEST_F(StartUpTest, AServerThatStallsTheRegistrationHoldsTheSplashOnlyForTheTransportsTimeOut) {
    StartServer();   // for the probe's page only
    std::atomic<bool> release{false};
    test::FrameServer game([&release](const std::string&) {
        // Says nothing until the test is over.
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::string();
    });
    TransportDriver::SetServerPort(game.port());
    TransportDriver::SetServerLink("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/tessaly/api/v1/");
    const auto start = std::chrono::steady_clock::now();
    Launch();
    bool menu = false;
    while (!menu && std::chrono::steady_clock::now() - start < std::chrono::seconds(40)) {
        host.Step();
        menu = engine::SceneManager::ActiveSceneName() == Config::PAGE_MAIN_MENU;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    release = true;
    EXPECT_TRUE(menu);   // the registration gave up after the socket time-out and start-up went on
    EXPECT_TRUE(Toast::IsShowing());
    EXPECT_EQ(AccountManager::GetUserId(), 0);
    EXPECT_FALSE(std::filesystem::exists(CredentialsFile()));
}
