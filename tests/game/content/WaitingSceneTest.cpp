// The song preparation screen on the headless host against the reference server (or a stub whose
// answers each test chooses) on loopback: the cache rules, the digest check, the progress text,
// bad replies and the retry.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RtlLabel.h"
#include "engine/ui/TextLayout.h"
#include "game/content/ContentFixture.h"
#include "game/content/FallingTiles.h"
#include "protocol/SongName.h"
#include "game/content/WaitingPage.h"
#include "game/net/JsonHelper.h"
#include "game/state/SharedState.h"

using namespace tessaly;
using namespace tessaly::test;
using Keys = LocalizationManager::Keys;

namespace {

class WaitingSceneTest : public ContentFixture {
protected:
    fs::path Notes() { return profile.Path() / "UserData"; }
    fs::path Assets() { return profile.Path() / "Assets"; }
    void CacheCharts(const std::string& easy, const std::string& hard) {
        if (!easy.empty()) WriteFile(Notes() / "1-easy.txt", easy);
        if (!hard.empty()) WriteFile(Notes() / "1-hard.txt", hard);
    }
    void CacheAudio(const std::string& bytes) { WriteFile(Assets() / "Music-1.mp3", bytes); }
    // Every server of the game points at `stub`, which is online and serves song 1; nothing is
    // cached yet.
    void ServeSongFrom(StubServer& stub) {
        UseStub(stub);
        stub.Set("/generate_204", {200, "online"});
        stub.Set("/tessaly/notes/1-easy.txt", {200, Chart(1)});
        stub.Set("/tessaly/notes/1-hard.txt", {200, Chart(2)});
        stub.Set("/tessaly/sound/Music-1.mp3", {200, songAudio});
        fs::remove_all(Notes());
        fs::remove_all(Assets());
    }

    // Opens the screen for `song` with the shell alive, and steps until it is ready or has
    // stopped (nothing in flight, and the retry button or "Error" up).
    void Open(const std::string& song = "1") {
        ShellScenes::RegisterShellScenes();
        // The shell without its start-up (the start-up's own tests run that).
        engine::SceneManager::Register(Config::PAGE_SPALSH_SCREEN, [] {
            ShellScenes::BuildShell();
            ShellScenes::BuildSplashView();
        });
        WaitingPage::Register();
        if (!SharedResources::sharedResources) {
            ASSERT_TRUE(engine::SceneManager::Load(Config::PAGE_SPALSH_SCREEN));
            host.Step();
        }
        test::SetChosenSong({.name = song});
        statuses.clear();
        ASSERT_TRUE(engine::SceneManager::Load(Config::PAGE_WAITING_SCENE));
        host.Step();
        engine::Node* root = engine::Node::Find(Config::PAGE_WAITING_SCENE);
        ASSERT_NE(root, nullptr);
        page = root->GetComponent<WaitingPage>();
        ASSERT_NE(page, nullptr);
        Settle();
    }
    void Settle() {
        ASSERT_TRUE(StepUntil([this] {
            Record();
            const bool stopped = page->view().buttonAgainConnect->node()->activeSelf() ||
                                 Status() == LocalizationManager::GetLocalizedValue(Keys::Error);
            return Ready() || (!page->busy() && stopped);
        }));
    }
    void Record() {
        const std::string& text = page->view().descriptionState->text();
        if (statuses.empty() || statuses.back() != text) statuses.push_back(text);
    }
    bool Ready() { return page->view().buttonStart->node()->activeSelf(); }
    bool Saw(const std::string& key) {
        return std::count(statuses.begin(), statuses.end(), LocalizationManager::GetLocalizedValue(key)) > 0;
    }
    std::string Status() { return page->view().descriptionState->text(); }
    void ExpectReadyWithServerFiles() {
        ASSERT_TRUE(Ready()) << Status();
        EXPECT_EQ(ReadFile(Notes() / "1-easy.txt"), Chart(1));
        EXPECT_EQ(ReadFile(Notes() / "1-hard.txt"), Chart(2));
        EXPECT_EQ(ReadFile(Assets() / "Music-1.mp3"), songAudio);
        EXPECT_EQ(SharedData::MusicNoteEasy, Chart(1));
        EXPECT_EQ(SharedData::MusicNoteHard, Chart(2));
        auto clip = SharedResources::Audio::GameSound->clip();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->loadState(), engine::AudioLoadState::Loaded);
        EXPECT_FALSE(page->view().percent->node()->activeSelf());
        EXPECT_FALSE(page->view().descriptionState->node()->activeSelf());
        EXPECT_FALSE(page->view().progress->activeSelf());
        EXPECT_FALSE(page->view().contorollerTiles->activeSelf());
    }
    // Every file in the data folder but the preference store.
    std::vector<std::string> DataFiles() {
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(profile.Path()))
            if (e.is_regular_file() && e.path().filename().string().rfind("prefs.sqlite", 0) != 0 &&
                e.path().string().find("/server/") == std::string::npos)
                files.push_back(fs::relative(e.path(), profile.Path()).string());
        std::sort(files.begin(), files.end());
        return files;
    }

    WaitingPage* page = nullptr;
    std::vector<std::string> statuses;
};

} // namespace

TEST_F(WaitingSceneTest, BuildsItsWidgetsWithTheirTextsAndTheTilesFall) {
    UseGameServer(ClosedPort(), "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/v1/");
    Utilities::SetProbeUrl("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/generate_204");
    Open();
    engine::Node* root = page->node();
    for (const char* name : {"descriptionState", "percent", "progress", "fillProgress", "hintDescription",
                             "contorollerTiles", "buttonStart", "buttonAgainConnect", "buttonBack"})
        EXPECT_NE(root->FindChild(name), nullptr) << name;
    EXPECT_EQ(page->view().hintDescription->text(), LocalizationManager::GetLocalizedValue(Keys::FindARythm));
    // Their texts are written for a right-to-left paragraph: in English too, the status reads
    // "Downloading Music ...", not "... Downloading Music".
    for (engine::Label* label : {page->view().descriptionState, page->view().hintDescription}) {
        EXPECT_EQ(label->paragraphDirection, engine::ParagraphDirection::RightToLeft) << label->node()->name;
        EXPECT_NE(dynamic_cast<engine::RtlLabel*>(label), nullptr) << label->node()->name;
    }
    const std::string shown = Status();
    page->view().descriptionState->SetText(LocalizationManager::GetLocalizedValue(Keys::DownloadMusic));
    EXPECT_EQ(engine::EncodeUtf8(page->view().descriptionState->Layout(1).lines.at(0).VisualCodepoints()),
              "Downloading Music ...");
    page->view().descriptionState->SetText(shown);
    EXPECT_EQ(page->view().buttonStartLabel->text(), LocalizationManager::GetLocalizedValue(Keys::StartGame));
    EXPECT_EQ(page->audioSource(), SharedResources::Audio::GameSound);
    // Nothing cached and offline: the screen asks for a connection.
    EXPECT_EQ(Status(), LocalizationManager::GetLocalizedValue(Keys::MakeSureConnection));
    EXPECT_FALSE(Ready());
    EXPECT_FALSE(page->view().percent->node()->activeSelf());
    EXPECT_FALSE(page->view().hintDescription->node()->activeSelf());

    // Each tile falls one step a frame and comes back in at the top once it has left the lanes.
    engine::Node* lanes = page->view().contorollerTiles->FindChild("Tiles");
    const float span = lanes->rect.sizeDelta.y;
    for (int frame = 0; frame < 300; ++frame) {
        std::vector<float> before;
        for (const auto& tile : lanes->children()) before.push_back(tile->rect.anchoredPosition.y);
        host.Step();
        for (std::size_t i = 0; i < before.size(); ++i) {
            const auto& rect = lanes->children()[i]->rect;
            const float cycle = span + rect.sizeDelta.y;
            float fell = before[i] - rect.anchoredPosition.y;
            if (fell < 0) fell += cycle;
            ASSERT_NEAR(fell, lanes->GetComponent<FallingTiles>()->speed / 60, 0.01f) << frame;
            ASSERT_LE(std::abs(rect.anchoredPosition.y), cycle / 2);
        }
    }
    page->view().buttonBack->Click();
    EXPECT_EQ(Config::FRAGMENT_CURRENT, Config::PAGE_MAIN_MENU);
}

TEST_F(WaitingSceneTest, AColdStartDownloadsAllThreeAndTheSecondVisitUsesTheCache) {
    StartServer();
    Open();
    EXPECT_TRUE(Saw(Keys::DownloadMusic));
    ExpectReadyWithServerFiles();
    page->view().buttonStart->Click();
    EXPECT_EQ(Config::FRAGMENT_CURRENT, Config::PAGE_PLAYGROUND_GAME);

    // The charts change on the server: once both are on the phone they are never fetched again.
    WriteFile(content / "tessaly/notes/1-easy.txt", Chart(3));
    WriteFile(content / "tessaly/notes/1-hard.txt", Chart(3));
    Open();
    EXPECT_TRUE(Saw(Keys::LoadMusic));
    EXPECT_FALSE(Saw(Keys::DownloadMusic));
    ExpectReadyWithServerFiles();
}

TEST_F(WaitingSceneTest, CachedAndOfflineLoadsFromMemoryAndAsksNoServer) {
    StubServer stub;
    UseStub(stub);
    Utilities::SetProbeUrl("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/generate_204");
    CacheCharts(Chart(1), Chart(2));
    CacheAudio(songAudio);
    Open();
    EXPECT_TRUE(Saw(Keys::LoadMusic));
    ExpectReadyWithServerFiles();
    EXPECT_TRUE(stub.paths().empty());
}

TEST_F(WaitingSceneTest, ADifferentDigestDownloadsTheAudioAgainAndReplacesIt) {
    StartServer();
    CacheCharts(Chart(1), Chart(2));
    CacheAudio(ToneMp3(0.6, 880));
    Open();
    EXPECT_TRUE(Saw(Keys::LoadMusic));
    EXPECT_TRUE(Saw(Keys::DownloadMusic));
    ExpectReadyWithServerFiles();
}

TEST_F(WaitingSceneTest, OnlyTheEasyChartCachedRewritesBoth) {
    StartServer();
    CacheCharts(Chart(3), "");
    CacheAudio(songAudio);
    Open();
    ExpectReadyWithServerFiles();
}

TEST_F(WaitingSceneTest, ACachedChartThatIsNoChartIsDeletedAndFetchedAgain) {
    StartServer();
    CacheCharts(Chart(1), "<html>oops</html>");
    CacheAudio(songAudio);
    Open();
    ExpectReadyWithServerFiles();
}

TEST_F(WaitingSceneTest, PassesDoNotPileUpWhileTheProbeAndTheChartsAreInFlight) {
    StubServer stub;
    ServeSongFrom(stub);
    Open();
    ExpectReadyWithServerFiles();
    EXPECT_EQ(stub.Count("/tessaly/notes/1-easy.txt"), 1);
    EXPECT_EQ(stub.Count("/tessaly/notes/1-hard.txt"), 1);
    EXPECT_EQ(stub.Count("/tessaly/sound/Music-1.mp3"), 1);
    EXPECT_EQ(stub.Count("/generate_204"), 2);   // the first pass and the one after the charts
}

TEST_F(WaitingSceneTest, BadChartRepliesShowErrorKeepNothingAndTheRetryWorksOnceTheServerIsBack) {
    const std::pair<const char*, StubServer::Route> cases[] = {
        {"404", {404, "<html>Not found</html>"}},
        {"500", {500, "oops"}},
        {"empty", {200, ""}},
        {"HTML", {200, "<!DOCTYPE html><html><body>Sign in to the hotel Wi-Fi</body></html>"}},
        {"truncated", {200, Chart(1).substr(0, 20)}},
        {"noise", {200, std::string(50u << 20, '\x9c')}},
        {"closed mid-body", {200, Chart(1), true}},
        {"stalled mid-body", {200, Chart(1), false, true}},
    };
    // A stalled reply fails once nothing has come for this long.
    const long stallTimeoutMs = WaitingPage::stallTimeoutMs;
    WaitingPage::stallTimeoutMs = 300;
    for (const auto& [name, route] : cases) {
        SCOPED_TRACE(name);
        StubServer stub;
        ServeSongFrom(stub);
        stub.Set("/tessaly/notes/1-hard.txt", route);
        Open();
        EXPECT_EQ(Status(), LocalizationManager::GetLocalizedValue(Keys::Error));
        EXPECT_FALSE(Ready());
        EXPECT_FALSE(fs::exists(Notes() / "1-hard.txt"));
        for (const auto& file : DataFiles()) EXPECT_EQ(file, "UserData/1-easy.txt");

        stub.Set("/tessaly/notes/1-hard.txt", {200, Chart(2)});
        page->view().buttonAgainConnect->Click();
        Settle();
        ExpectReadyWithServerFiles();
    }
    WaitingPage::stallTimeoutMs = stallTimeoutMs;
}

TEST_F(WaitingSceneTest, BadAudioRepliesShowErrorKeepNothingAndTheRetryLoadsAgain) {
    const std::pair<const char*, StubServer::Route> cases[] = {
        {"404", {404, "<html>Not found</html>"}},
        {"500", {500, "oops"}},
        {"empty", {200, ""}},
        {"HTML", {200, "<!DOCTYPE html><html><body>Sign in</body></html>"}},
        {"noise", {200, std::string(50u << 20, '\x9c')}},
        {"closed mid-body", {200, std::string(ToneMp3(3, 440)), true}},
    };
    for (const auto& [name, route] : cases) {
        SCOPED_TRACE(name);
        StubServer stub;
        ServeSongFrom(stub);
        stub.Set("/tessaly/sound/Music-1.mp3", route);
        Open();
        EXPECT_EQ(Status(), LocalizationManager::GetLocalizedValue(Keys::Error));
        EXPECT_FALSE(Ready());
        EXPECT_EQ(DataFiles(), (std::vector<std::string>{"UserData/1-easy.txt", "UserData/1-hard.txt"}));

        stub.Set("/tessaly/sound/Music-1.mp3", {200, songAudio});
        page->view().buttonAgainConnect->Click();
        Settle();
        ExpectReadyWithServerFiles();
    }
}

TEST_F(WaitingSceneTest, ASongNameThatIsNoSongIdFormsNoPathAndShowsError) {
    StubServer stub;
    UseStub(stub);
    stub.Set("/generate_204", {200, "online"});
    for (const char* name : {"../x", "", "0", "01", "-1", "1a", "1234567890", "1/../../2", "%2e%2e"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsSongName(name));
        Open(name);
        EXPECT_EQ(Status(), LocalizationManager::GetLocalizedValue(Keys::Error));
        EXPECT_FALSE(page->view().buttonAgainConnect->node()->activeSelf());
        EXPECT_FALSE(Ready());
    }
    EXPECT_TRUE(stub.paths().empty());
    EXPECT_TRUE(DataFiles().empty());
    for (const char* name : {"1", "6", "999999999"}) EXPECT_TRUE(IsSongName(name)) << name;
}

TEST_F(WaitingSceneTest, ProgressShowsAWholePercentInTheLanguagesDigits) {
    struct Case {
        const char* language;
        float progress;
        const char* text;
    };
    const Case cases[] = {{"EN", 0.5f, "%50"}, {"EN", 0, "%"},    {"EN", 0.004f, "%"},     {"EN", 1, "%100"},
                          {"EN", 0.07f, "%7"}, {"FA", 0.5f, "%۵۰"}, {"FA", 0, "%"}, {"FA", 1, "%۱۰۰"}};
    for (const auto& c : cases) {
        LocalizationManager::LoadLocalizedText(c.language);
        EXPECT_EQ(WaitingPage::PercentText(c.progress), c.text) << c.language << " " << c.progress;
    }
    LocalizationManager::LoadLocalizedText("EN");
    Utilities::SetProbeUrl("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/generate_204");
    Open();
    page->ShowProgress(0.5f);
    EXPECT_EQ(page->view().percent->text(), "%50");
    host.Step(60);   // the bar catches up smoothly
    EXPECT_FLOAT_EQ(page->view().fillProgress->fillAmount(), 0.5f);
}

TEST_F(WaitingSceneTest, TheDigestCheckAsksForTheContentHostsFileAndCompares) {
    StubServer stub;
    UseStub(stub);
    const std::string cached = (Assets() / "Music-1.mp3").string();
    CacheAudio(songAudio);
    Bytes local(16);
    {
        auto digest = Utilities::GetMd5Hash(cached);
        ASSERT_TRUE(digest.has_value());
        local = *digest;
    }
    Bytes other = local;
    other[0] ^= 1;
    struct Case {
        const char* name;
        std::string reply;
        std::int32_t result;
    };
    const Case cases[] = {
        {"equal", R"({"response":100,"file":{"md5":")" + JsonHelper::EncodeBase64(local) + R"("}})", 1},
        {"different", R"({"response":100,"file":{"md5":")" + JsonHelper::EncodeBase64(other) + R"("}})", 2},
        {"no file", R"({"response":-100})", 0},
        {"no md5", R"({"response":100,"file":{"name":"x"}})", 0},
        {"no reply", "not json", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub.Set("/tessaly/api/v1/", {200, c.reply});
        std::optional<std::int32_t> result;
        Utilities::GetGameSoundHash("Music-1.mp3", cached, [&](std::int32_t r) { result = r; });
        ASSERT_TRUE(StepUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.result);
    }
    auto body = stub.bodies().front();
    ASSERT_EQ(body.rfind("json=", 0), 0u);
    auto request = JsonHelper::GetObject<DataClass>(body.substr(5));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->request, 1125);
    ASSERT_TRUE(request->file.has_value());
    EXPECT_EQ(request->file->name, std::optional<std::string>(Utilities::ContentHost() + "/tessaly/sound/Music-1.mp3"));
    EXPECT_EQ(Utilities::ContentHost().find("://"), std::string::npos);
    EXPECT_EQ(*JsonHelper::GetString(*request->file), R"({"name":")" + *request->file->name + R"("})");
}
