#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "game/content/WaitingView.h"

namespace engine {
class AudioSource;
class Button;
class Image;
class Label;
class Node;
}

namespace tessaly {

// The song preparation screen ("WaitingScene"): makes sure the chosen song's two charts and its
// audio are on the phone (downloading what is missing, or the audio again when the server's
// digest differs), loads the audio into the song source and then shows the start button.
//
// Files of song N (SharedData::MusicNameWithoutSuffix): "Music-N.mp3" in <data>/Assets/, and
// "N-easy.txt", "N-hard.txt" in <data>/UserData/; on the content server under "tessaly/sound/"
// and "tessaly/notes/". N must be a plain song id (protocol/SongName.h): any other name shows "Error" and
// forms no path or address.
//
// Files are written only once complete and checked (a chart must read as a chart, the audio must
// decode), each replacing the old one atomically. A cached chart that does not read as a chart is
// deleted and fetched again. Passes do not pile up: while a probe or a pair of chart downloads is
// in flight, another pass starts none of its own. A failed download or clip load shows "Error"
// with the retry button.
class WaitingPage : public engine::Cloneable<WaitingPage, engine::Behaviour> {
public:
    // The scene's parts, as its builder made them, held for the page's life.
    void SetView(WaitingView view) { _view = std::move(view); }
    const WaitingView& view() const { return _view; }
    // The source the song is loaded into: SharedResources::Audio::GameSound, taken at start.
    engine::AudioSource* audioSource() const { return _audioSource; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // One preparation pass: the connectivity probe, then the charts, then the audio.
    void ProvidingMusic();
    // The audio: from the cache (checked against the server's digest when online) or downloaded.
    void LoadMusic(bool network);
    // Downloads the audio when online; otherwise asks for a connection.
    void CheckNetworkForDownloadMusic(bool network);
    // Downloads the chart `musicName` into the folder `path`, then runs `action` (main thread).
    void GetText(const std::string& musicName, const std::string& path, std::function<void()> action);
    // Loads a clip from a "file://" address or the content server (saving the bytes when asked);
    // one load at a time on this screen.
    void GetAudioClip(const std::string& path, bool saveOnDownload);
    // The back control: the tab sound, then the main menu.
    void ChangeScene();

    // "%" and the whole percent of `progress` (0..1) in the current language's digits; "%" alone
    // when the percent is 0.
    static std::string PercentText(float progress);
    // Shows a download progress: the percentage text and the bar's fill.
    void ShowProgress(float progress);

    bool loadNotes() const { return _loadNotes; }
    bool loadMusic() const { return _loadMusic; }
    // Something is in flight (a probe, chart downloads, a digest check or a clip load).
    bool busy() const { return _probing || _chartDownloads > 0 || _hashing || _enter; }

    // Longest pause while a download's bytes come (a stalled server fails after it).
    static inline long stallTimeoutMs = 15000;
    // Charts larger than this are refused.
    static constexpr std::size_t MAX_CHART_BYTES = 4u << 20;
    // How fast the drawn fill follows the progress, in bar lengths per second.
    static constexpr float FILL_SPEED = 2.5f;

    static WaitingPage* Build();
    static void Register();
    // The back key on this page: to the main menu.
    static bool TakeBack();

private:
    WaitingView _view;
    engine::AudioSource* _audioSource = nullptr;
    void ContinuePass(bool isConnected);
    void Fail(const std::string& why);
    void ShowDownloadWidgets(bool shown);
    void SetStatus(const std::string& key);
    void SetFill(float amount);
    engine::Routine ClipLoad(std::string path, bool saveOnDownload);
    // A callback that runs only while this screen lives.
    std::function<void()> Guard(std::function<void()> fn);

    std::string _musicName;         // audio file name
    std::string _musicNoteFirst;    // easy chart file name
    std::string _musicNoteSecond;   // hard chart file name
    bool _loadNotes = false;
    bool _loadMusic = false;
    bool _enter = false;            // a clip load is running
    bool _safeName = false;
    bool _probing = false;
    bool _hashing = false;
    int _chartDownloads = 0;        // chart downloads of the current pair still in flight
    bool _chartPairFailed = false;
    bool _ready = false;            // the start button shows
    float _fillTarget = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tessaly
