#include "game/content/WaitingPage.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/audio/AudioClipLoader.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Node.h"
#include "engine/platform/Files.h"
#include "engine/platform/Http.h"
#include "engine/platform/Log.h"
#include "engine/routine/MainThread.h"
#include "engine/routine/Time.h"
#include "engine/routine/Workers.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/net/ChartReader.h"
#include "protocol/SongName.h"
#include "game/shell/LocalizedLabel.h"
#include "game/shell/SharedResources.h"
#include "game/shell/Utilities.h"
#include "game/state/Config.h"
#include "game/state/LocalizationManager.h"
#include "game/state/SharedData.h"

namespace tessaly {

namespace {

using Keys = LocalizationManager::Keys;

void Show(engine::Node* node, bool shown) {
    if (node) node->SetActive(shown);
}

template <class C>
void Show(C* component, bool shown) {
    if (component) component->node()->SetActive(shown);
}

// The chart in `file`, or empty text when it is missing or does not read as a chart; an
// unreadable one is deleted so that the next pass downloads it again.
std::string ReadCachedChart(const std::string& file) {
    auto text = engine::Files::ReadAll(file);
    if (!text) return {};
    if (const ChartResult chart = ChartReader::Read(*text); !chart.ok()) {
        engine::Log::Warning("The cached chart " + file + " is not used: " + chart.error + "; it is downloaded again");
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return {};
    }
    return std::move(*text);
}

} // namespace

void WaitingPage::Start() {
    const std::string& font = LocalizationManager::GetLocalizedFont();
    LocalizedLabel::UseFont(_view.descriptionState, font);
    LocalizedLabel::UseFont(_view.percent, font);
    LocalizedLabel::UseFont(_view.hintDescription, font);
    LocalizedLabel::UseFont(_view.buttonStartLabel, font);
    if (_view.hintDescription) _view.hintDescription->SetText(LocalizationManager::GetLocalizedValue(Keys::FindARythm));
    if (_view.buttonStartLabel) _view.buttonStartLabel->SetText(LocalizationManager::GetLocalizedValue(Keys::StartGame));

    _audioSource = SharedResources::Audio::GameSound;

    const std::string& song = SharedData::MusicNameWithoutSuffix;
    const std::string why = SongNameProblem(song);
    _safeName = why.empty();
    if (_safeName) {
        _musicName = "Music-" + song + ".mp3";
        _musicNoteFirst = song + "-easy.txt";
        _musicNoteSecond = song + "-hard.txt";
        SetStatus(Keys::GettingInformation);
        ProvidingMusic();
    } else {
        Fail("The song cannot be prepared: " + why);
        Show(_view.buttonAgainConnect, false);   // the same name would fail again
    }

    if (_view.buttonStart) _view.buttonStart->onClick.AddListener([] {
        SharedResources::Audio::PlayTabButtonSound();
        SharedResources::OnPageSelected(Config::PAGE_PLAYGROUND_GAME);
    });
    if (_view.buttonAgainConnect) _view.buttonAgainConnect->onClick.AddListener([this] {
        Show(_view.buttonAgainConnect, false);
        ProvidingMusic();
    });
    if (_view.buttonBack) _view.buttonBack->onClick.AddListener([this] { ChangeScene(); });
}

void WaitingPage::Update() {
    if (_view.fillProgress) {
        float shown = _view.fillProgress->fillAmount();
        float target = std::min(_fillTarget, 1.0f);
        // The bar grows smoothly; a new download starts it over at once.
        if (target < shown) shown = target;
        else shown = std::min(target, shown + FILL_SPEED * engine::Time::deltaTime);
        _view.fillProgress->SetFillAmount(shown);
    }
    if (!_ready && _loadMusic && _loadNotes) {
        _ready = true;
        Show(_view.percent, false);
        Show(_view.descriptionState, false);
        Show(_view.progress, false);
        Show(_view.contorollerTiles, false);
        Show(_view.buttonStart, true);
    }
}

void WaitingPage::OnDestroy() { _alive.reset(); }

std::function<void()> WaitingPage::Guard(std::function<void()> fn) {
    std::weak_ptr<bool> alive = _alive;
    return [alive, fn = std::move(fn)] {
        if (!alive.expired() && fn) fn();
    };
}

void WaitingPage::ProvidingMusic() {
    if (!_safeName || _ready) return;
    // The probe or the chart pair in flight starts the next pass when it is over.
    if (_probing || _chartDownloads > 0) return;
    _probing = true;
    std::weak_ptr<bool> alive = _alive;
    StartRoutine(Utilities::CheckInternetConnection([this, alive](bool isConnected) {
        if (alive.expired()) return;
        _probing = false;
        ContinuePass(isConnected);
    }));
}

void WaitingPage::ContinuePass(bool isConnected) {
    if (isConnected) ShowDownloadWidgets(true);
    SharedData::MusicNoteEasy.clear();
    SharedData::MusicNoteHard.clear();

    const std::string notes = Config::Directories::NOTES().Path;
    const std::string easyFile = notes + _musicNoteFirst;
    const std::string hardFile = notes + _musicNoteSecond;
    if (engine::Files::Exists(easyFile) && engine::Files::Exists(hardFile)) {
        std::string easy = ReadCachedChart(easyFile);
        std::string hard = ReadCachedChart(hardFile);
        if (!easy.empty() && !hard.empty()) {
            SharedData::MusicNoteEasy = std::move(easy);
            SharedData::MusicNoteHard = std::move(hard);
            _loadNotes = true;
        }
    }
    if (!_loadNotes) {
        if (!isConnected) {
            SetStatus(Keys::MakeSureConnection);
            ShowDownloadWidgets(false);
            Show(_view.buttonAgainConnect, true);
            return;
        }
        if (_chartDownloads == 0) {
            _chartPairFailed = false;
            auto pass = [this] { ProvidingMusic(); };
            GetText(_musicNoteFirst, notes, pass);
            GetText(_musicNoteSecond, notes, pass);
        }
    }
    if (!SharedData::MusicNoteEasy.empty() || !SharedData::MusicNoteHard.empty()) {
        LoadMusic(isConnected);
        return;
    }
    SetStatus(Keys::GettingInformation);
    ProvidingMusic();
}

void WaitingPage::GetText(const std::string& musicName, const std::string& path, std::function<void()> action) {
    ++_chartDownloads;
    const std::string url = Utilities::ContentBase() + "tessaly/notes/" + musicName;
    const std::string file = path + musicName;
    std::weak_ptr<bool> alive = _alive;
    const long stall = stallTimeoutMs;
    engine::Workers::Run([this, alive, url, file, stall, action = std::move(action)]() mutable {
        engine::HttpOptions options;
        options.transferTimeoutMs = stall;
        engine::HttpResult r = engine::Http::Get(url, options);
        std::string error;
        if (!r.ok)
            error = r.error.empty() ? "HTTP status " + std::to_string(r.status) : r.error;
        else if (r.body.size() > MAX_CHART_BYTES)
            error = "the chart is " + std::to_string(r.body.size()) + " bytes, more than a chart can be";
        else if (const ChartResult chart = ChartReader::Read(r.body); !chart.ok())
            error = "the reply is not a note chart: " + chart.error;
        else if (!engine::Files::WriteAll(file, r.body))
            error = "it cannot be written to " + file;
        engine::MainThread::Post([this, alive, url, error = std::move(error), action = std::move(action)] {
            if (alive.expired()) return;
            --_chartDownloads;
            if (!error.empty()) {
                engine::Log::Error("Chart download " + url + " failed: " + error);
                _chartPairFailed = true;
            }
            if (_chartDownloads > 0) return;
            if (_chartPairFailed) {
                SetStatus(Keys::Error);
                Show(_view.buttonAgainConnect, true);
            } else if (action) {
                action();
            }
        });
    });
}

void WaitingPage::LoadMusic(bool network) {
    const std::string cached = Config::Directories::ASSETS().Path + _musicName;
    if (!engine::Files::Exists(cached)) {
        CheckNetworkForDownloadMusic(network);
        return;
    }
    if (_view.fillProgress) _view.fillProgress->color = {1, 1, 1, 1};
    Show(_view.progress, false);
    SetStatus(Keys::LoadMusic);
    if (!network) {
        GetAudioClip("file://" + cached, false);
        return;
    }
    // One digest check at a time, none once the clip is loading or loaded.
    if (_hashing || _enter || _loadMusic) return;
    _hashing = true;
    std::weak_ptr<bool> alive = _alive;
    Utilities::GetGameSoundHash(_musicName, cached, [this, alive, cached, network](std::int32_t result) {
        if (alive.expired()) return;
        _hashing = false;
        if (result == Utilities::SOUND_HASH_DIFFERENT) CheckNetworkForDownloadMusic(network);
        else GetAudioClip("file://" + cached, false);
    });
}

void WaitingPage::CheckNetworkForDownloadMusic(bool network) {
    if (!network) {
        SetStatus(Keys::MakeSureConnection);
        SetFill(1.1f);
        ShowDownloadWidgets(false);
        Show(_view.buttonAgainConnect, true);
        return;
    }
    Show(_view.buttonAgainConnect, false);
    SetStatus(Keys::DownloadMusic);
    if (_view.fillProgress) _view.fillProgress->color = {1, 1, 1, 1};
    SetFill(0.01f);
    GetAudioClip(Utilities::ContentBase() + "tessaly/sound/" + _musicName, true);
}

void WaitingPage::GetAudioClip(const std::string& path, bool saveOnDownload) {
    if (_enter || _loadMusic) return;
    _enter = true;
    StartRoutine(ClipLoad(path, saveOnDownload));
}

engine::Routine WaitingPage::ClipLoad(std::string path, bool saveOnDownload) {
    std::shared_ptr<engine::AudioClipLoader> loader = engine::AudioClipLoader::Start(path);
    while (!loader->isDone()) {
        ShowProgress(loader->progress());
        co_await engine::Seconds{0.1};
    }
    if (loader->result() != engine::AudioClipLoader::Result::Success) {
        Fail("Could not fetch " + path + ": " + loader->error());
        co_return;
    }
    ShowProgress(1);   // the download is complete; the clip decodes next
    std::shared_ptr<engine::AudioClip> clip = loader->clip();
    while (clip && clip->loadState() == engine::AudioLoadState::Loading) co_await engine::NextFrame{};
    if (!clip || clip->loadState() == engine::AudioLoadState::Unloaded) {
        Fail("AudioClip " + (clip ? clip->name() : std::string()) + " just unloaded ! Why ?? :|");
        co_return;
    }
    if (clip->loadState() == engine::AudioLoadState::Failed) {
        Fail("Could not load " + clip->name() + " from file " + path + " !");
        co_return;
    }
    if (saveOnDownload) {
        // Only a complete clip that decoded is kept; it replaces the old file in one step.
        const std::string file = Config::Directories::ASSETS().Path + _musicName;
        auto write = engine::OnWorker([loader, file] { return engine::Files::WriteAll(file, loader->bytes()); });
        if (!co_await write) engine::Log::Error("The song audio could not be saved to " + file);
    }
    if (_audioSource) _audioSource->SetClip(clip);
    _enter = false;
    _loadMusic = true;
}

void WaitingPage::ChangeScene() {
    SharedResources::Audio::PlayTabButtonSound();
    SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
}

bool WaitingPage::TakeBack() {
    SharedResources::OnPageSelected(Config::PAGE_MAIN_MENU);
    return true;
}

std::string WaitingPage::PercentText(float progress) {
    long whole = std::lround(std::clamp(progress, 0.0f, 1.0f) * 100.0f);
    return "%" + (whole == 0 ? std::string() : LocalizationManager::GetLocalizedNumber(std::to_string(whole)));
}

void WaitingPage::ShowProgress(float progress) {
    if (_view.percent) _view.percent->SetText(PercentText(progress));
    SetFill(progress);
}

void WaitingPage::Fail(const std::string& why) {
    engine::Log::Error(why);
    _enter = false;
    SetStatus(Keys::Error);
    Show(_view.descriptionState, true);
    Show(_view.buttonAgainConnect, true);
}

void WaitingPage::ShowDownloadWidgets(bool shown) {
    Show(_view.percent, shown);
    Show(_view.progress, shown);
    Show(_view.hintDescription, shown);
}

void WaitingPage::SetStatus(const std::string& key) {
    if (_view.descriptionState) _view.descriptionState->SetText(LocalizationManager::GetLocalizedValue(key));
}

void WaitingPage::SetFill(float amount) {
    _fillTarget = amount;
    // Drawn full at once when asked for more than full (no connection).
    if (_view.fillProgress && amount > 1) _view.fillProgress->SetFillAmount(1);
}

} // namespace tessaly
