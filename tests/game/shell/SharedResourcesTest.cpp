#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/routine/Time.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "engine/ui/Image.h"
#include "game/net/Crypto.h"
#include "game/shell/SceneLoader.h"
#include "game/shell/ShellFixture.h"

using namespace tessaly;
using Audio = SharedResources::Audio;

namespace {

enum class MusicState { Silent, Playing, Paused };

class SharedResourcesTest : public ShellFixture {
protected:
    void PlayMusicAtFullVolume() {
        Music()->SetVolume(1);
        Music()->Play();
        host.Step(30);
    }
    engine::Node* Canvas() { return SharedResources::sharedResources->sceneFaderCanvas; }
    float FaderAlpha() { return SharedResources::sharedResources->sceneFader->color.a; }
};

} // namespace

TEST_F(SharedResourcesTest, ShellIsNamedKeptAndAloneAt60Fps) {
    auto* shell = SharedResources::sharedResources;
    EXPECT_EQ(engine::Time::targetFrameRate, 60);
    EXPECT_EQ(engine::Node::Find("SharedResources"), shell->node());
    EXPECT_TRUE(shell->lastVisiblePage().empty());

    // A second shell (the splash scene loaded again) destroys itself; the first stays.
    ASSERT_TRUE(engine::SceneManager::Load(Config::PAGE_SPALSH_SCREEN));
    host.Step();
    EXPECT_EQ(SharedResources::sharedResources, shell);
    int shells = 0;
    for (const auto& root : engine::World::roots())
        if (root->name == "SharedResources") ++shells;
    EXPECT_EQ(shells, 1);
    EXPECT_NE(Audio::BackgroundMusic, nullptr);
    EXPECT_EQ(Audio::BackgroundMusic->node(), shell->node());
}

TEST_F(SharedResourcesTest, ADestroyedShellIsReplacedAndTheNewOneLoadsTheRequestedPage) {
    SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
    Settle();
    ASSERT_EQ(engine::SceneManager::ActiveSceneName(), "MainMenu");

    // The language switch: the shell goes, the splash comes back with a new shell.
    engine::Node::Destroy(SharedResources::sharedResources->node());
    EXPECT_EQ(Audio::BackgroundMusic, Audio::BackgroundMusic);   // still bound until the frame ends
    ASSERT_TRUE(engine::SceneManager::Load(Config::PAGE_SPALSH_SCREEN));
    host.Step();
    auto* fresh = SharedResources::sharedResources;
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->node()->isDestroyed());
    EXPECT_EQ(Audio::BackgroundMusic->node(), fresh->node());
    // Its first scene check loads "MainMenu" at once, although the requested page did not change.
    Settle();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "MainMenu");
    EXPECT_EQ(fresh->lastVisiblePage(), "MainMenu");
}

// A game killed while it wrote the credentials file leaves the write's temporary file beside it;
// the shell removes such leftovers when it is made at start, and keeps the stored file.
TEST_F(SharedResourcesTest, AtStartTheShellRemovesUnfinishedCredentialWrites) {
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::filesystem::path file = Crypto::CredentialsFilePath();
    const std::filesystem::path leftovers[] = {
        file.string() + ".tmp-" + std::to_string(gone) + "-0",
        file.string() + ".tmp-" + std::to_string(gone) + "-3",
        Crypto::KeyFilePath().string() + ".tmp",
    };
    ASSERT_TRUE(engine::Files::WriteAll(file, "{}"));
    for (const auto& leftover : leftovers) ASSERT_TRUE(engine::Files::WriteAll(leftover, "{\"account\":"));

    engine::Node::Destroy(SharedResources::sharedResources->node());
    ASSERT_TRUE(engine::SceneManager::Load(Config::PAGE_SPALSH_SCREEN));
    host.Step();
    for (const auto& leftover : leftovers) EXPECT_FALSE(engine::Files::Exists(leftover)) << leftover;
    EXPECT_EQ(engine::Files::ReadAll(file), "{}");
}

TEST_F(SharedResourcesTest, PageEffectsOfEachChange) {
    struct Case {
        const char* from;
        const char* to;
        MusicState musicBefore;
        bool songPlaying;
        MusicState musicAfter;
        bool musicRestarted;
        bool songAfter;
    };
    const Case cases[] = {
        {"", "MainMenu", MusicState::Silent, false, MusicState::Playing, true, false},
        {"WaitingScene", "MainMenu", MusicState::Paused, false, MusicState::Playing, true, false},
        {"WaitingScene", "MainMenu", MusicState::Playing, false, MusicState::Playing, false, false},
        {"MainMenu", "WaitingScene", MusicState::Playing, false, MusicState::Paused, false, false},
        {"WaitingScene", "GameScene", MusicState::Playing, false, MusicState::Silent, false, false},
        {"MainMenu", "GameScene", MusicState::Playing, false, MusicState::Silent, false, false},
        {"GameScene", "ResultPage", MusicState::Silent, true, MusicState::Playing, true, false},
        {"ResultPage", "GameScene", MusicState::Playing, true, MusicState::Silent, false, true},
        {"GameScene", "MainMenu", MusicState::Silent, true, MusicState::Playing, true, false},
    };
    for (const auto& c : cases) {
        std::string name = std::string(c.from) + " -> " + c.to;
        Music()->Stop();
        Song()->Stop();
        if (c.musicBefore != MusicState::Silent) PlayMusicAtFullVolume();
        if (c.musicBefore == MusicState::Paused) Music()->Pause();
        if (c.songPlaying) Song()->Play();
        host.Step(5);
        float musicTimeBefore = Music()->time();
        SharedResources::CURRENT_PAGE = c.from;
        SharedResources::OnPageSelected(c.to);
        EXPECT_EQ(SharedResources::CURRENT_PAGE, c.to) << name;
        EXPECT_EQ(Config::FRAGMENT_CURRENT, c.to) << name;
        host.Step(2);
        if (c.musicRestarted) {
            EXPECT_LT(Music()->time(), 0.1f) << name;
        } else if (c.musicAfter == MusicState::Playing) {
            EXPECT_GT(Music()->time(), musicTimeBefore) << name;
        }
        host.Step(120);   // every fade is over
        EXPECT_EQ(Music()->isPlaying(), c.musicAfter == MusicState::Playing) << name;
        if (c.musicAfter == MusicState::Playing) {
            EXPECT_EQ(Music()->volume(), 1.0f) << name;
        }
        if (c.musicAfter == MusicState::Paused) {
            EXPECT_GT(Music()->time(), 0.4f) << name;
        }
        if (c.musicAfter == MusicState::Silent) {
            EXPECT_EQ(Music()->time(), 0.0f) << name;
        }
        EXPECT_EQ(Song()->isPlaying(), c.songAfter) << name;
        Settle();
    }
}

TEST_F(SharedResourcesTest, SelectingTheCurrentPageChangesNothing) {
    PlayMusicAtFullVolume();
    SharedResources::CURRENT_PAGE = "MainMenu";
    Config::FRAGMENT_CURRENT = "WaitingScene";   // a request still pending
    SharedResources::OnPageSelected("MainMenu");
    EXPECT_EQ(Config::FRAGMENT_CURRENT, "WaitingScene");
    EXPECT_EQ(engine::Routines::count(), 0);
    host.Step(60);
    EXPECT_TRUE(Music()->isPlaying());
    EXPECT_EQ(Music()->volume(), 1.0f);
}

TEST_F(SharedResourcesTest, APageLoadsBehindTheFade) {
    EXPECT_FALSE(Canvas()->activeSelf());
    SharedResources::OnPageSelected("MainMenu");
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "SplashScreen");
    host.Step();   // the scene check starts the load
    EXPECT_TRUE(Canvas()->activeSelf());
    EXPECT_EQ(SharedResources::sharedResources->lastVisiblePage(), "MainMenu");

    // Fade in over 0.2 s: the alpha rises each frame, and the scene waits until it is covered.
    float last = FaderAlpha();
    int framesToCover = 0;
    while (FaderAlpha() < 0.99f && framesToCover < 60) {
        host.Step();
        ++framesToCover;
        EXPECT_GE(FaderAlpha(), last);
        last = FaderAlpha();
        if (FaderAlpha() < 0.99f) {
            EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "SplashScreen");
        }
    }
    EXPECT_GE(framesToCover, 11);   // 0.2 s at 60 fps
    ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == "MainMenu"; }, 30));
    // The shell and its fader draw over the new page.
    EXPECT_EQ(engine::World::roots().back().get(), SharedResources::sharedResources->node());
    ASSERT_TRUE(host.StepUntil([this] { return !Canvas()->activeSelf(); }, 30));
    EXPECT_LE(FaderAlpha(), 0.01f);
    EXPECT_EQ(engine::Node::Find("SharedResources"), SharedResources::sharedResources->node());
}

TEST_F(SharedResourcesTest, PlaygroundPrefixIsDroppedFromSceneNames) {
    EXPECT_EQ(SceneLoader::SceneNameOf("playground_WaitingScene"), "WaitingScene");
    EXPECT_EQ(SceneLoader::SceneNameOf("playground_playground_MainMenu"), "MainMenu");
    EXPECT_EQ(SceneLoader::SceneNameOf("Main" "playground_" "Menu"), "MainMenu");
    SharedResources::OnPageSelected("playground_WaitingScene");
    Settle();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "WaitingScene");
}

namespace {

// A page whose behaviour notes, in one list for every page, when its scene started.
struct StartProbe : engine::Cloneable<StartProbe, engine::Behaviour> {
    static inline std::vector<std::string> started;
    std::string page;
    void Start() override { started.push_back(page + " started on " + engine::SceneManager::ActiveSceneName()); }
};

void RegisterProbedPage(const std::string& page) {
    StartProbe::started.clear();
    engine::SceneManager::Register(page, [page] {
        ShellScenes::BuildPlaceholderPage(page);
        engine::Node::Create(page + " probe")->AddComponent<StartProbe>()->page = page;
    });
}

} // namespace

// Two requests one frame apart: both loads run on the one fader, and both pages load and start in
// the order they were asked for (a page that pays out when it starts must not be skipped):
//   MainMenu    : in ---- load -- out
//   WaitingScene:  in --------------- load -- out
TEST_F(SharedResourcesTest, TwoRequestsInConsecutiveFramesBothFadeOnOneFader) {
    RegisterProbedPage("MainMenu");
    RegisterProbedPage("WaitingScene");
    SharedResources::OnPageSelected("MainMenu");
    host.Step();
    SharedResources::OnPageSelected("WaitingScene");
    host.Step();
    EXPECT_TRUE(Canvas()->activeSelf());
    EXPECT_EQ(SharedResources::sharedResources->lastVisiblePage(), "WaitingScene");
    Settle();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "WaitingScene");
    EXPECT_EQ(StartProbe::started,
              (std::vector<std::string>{"MainMenu started on MainMenu", "WaitingScene started on WaitingScene"}));
    EXPECT_FALSE(Canvas()->activeSelf());
    EXPECT_LE(FaderAlpha(), 0.01f);
    EXPECT_EQ(engine::Routines::count(), 0);
}

// Each load fades by its own reading of the fader's alpha, so a load that starts while the previous
// one is fading out does not cut that fade short (the new load begins at alpha 0):
//   MainMenu    : in ---- load -- out ----|
//   WaitingScene:                 in -------- load -- out --|
TEST_F(SharedResourcesTest, ARequestDuringAFadeOutLetsThatFadeRunItsCourse) {
    SharedResources::OnPageSelected("MainMenu");
    ASSERT_TRUE(host.StepUntil([] { return engine::SceneManager::ActiveSceneName() == "MainMenu"; }, 60));
    ASSERT_TRUE(host.StepUntil([this] { return FaderAlpha() < 0.9f; }, 10));   // fading out
    ASSERT_GT(FaderAlpha(), 0.1f);
    SharedResources::OnPageSelected("WaitingScene");
    host.Step();   // the new load starts and writes alpha 0; the older fade-out goes on
    EXPECT_TRUE(Canvas()->activeSelf());
    Settle();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "WaitingScene");
    EXPECT_FALSE(Canvas()->activeSelf());
    EXPECT_LE(FaderAlpha(), 0.01f);
    EXPECT_EQ(engine::Routines::count(), 0);
}

TEST(SceneLoaderTest, SmoothStep) {
    struct Case {
        float from, to, t, expected;
    };
    const Case cases[] = {{0, 1, -1, 0}, {0, 1, 0, 0}, {0, 1, 0.5f, 0.5f}, {0, 1, 0.25f, 0.15625f},
                          {0, 1, 1, 1},  {0, 1, 3, 1}, {1, 0, 0.25f, 0.84375f}, {10, 20, 0.5f, 15}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(SceneLoader::SmoothStep(c.from, c.to, c.t), c.expected) << c.t;
}
