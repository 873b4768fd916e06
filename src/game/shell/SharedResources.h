#pragma once
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "game/state/StartupGate.h"

namespace engine {
class AudioSource;
class Image;
class Node;
}

namespace tessaly {

class MessageDialog;
class YesOrNoDialog;
class WaitingDialog;

// The application shell: one object, made in the first scene ("SplashScreen") and kept across
// every scene load. Screens change pages only through OnPageSelected; the shell's per-frame scene
// check then loads the requested page's scene behind a full-screen fade. The node is named
// "SharedResources" so the language switch can find it.
// The start-up gate's flags (Authenticate, loadCatalogMusic, loadCatalogStore, completeLoadData)
// are read and set as SharedResources::<flag>.
class SharedResources : public engine::Cloneable<SharedResources, engine::Behaviour>, public StartupGate {
public:
    static inline const std::string NODE_NAME = "SharedResources";

    // Requests a page: runs the page-change sound effects now; the scene loads in the scene check.
    static void OnPageSelected(const std::string& fragmentPage);
    // Stores the account's credentials file after a registration (<data>/UserData/Catalog.TR);
    // false (logged) when it cannot be written, so the registration stops short of success.
    static bool SaveCredential(int userId, const std::optional<std::string>& credential);
    // Registers a guest account on the server; on success stores it and calls onSuccessListener.
    static void RegisterNewAccount(std::function<void()> onSuccessListener);
    // Starts the store product fetch (through ShellSteps::getStoreProducts); without one, logs an
    // error and sets loadCatalogStore, as a fetch with nothing to fetch would.
    static void GetStoreProducts();
    // Quits the application (the back key on the splash, "Yes" on the main menu's question).
    static void QuitApplication();
    // The question whether to quit, "Yes" quitting (the back key on the main menu).
    static void AskToQuit();

    // Every request from now on carries the stored player and this build's values (the shell's
    // Awake does this; tools that run without a shell call it themselves).
    static void UseStoredIdentity();

    // The page the player is on; "" at process start.
    static inline std::string CURRENT_PAGE = "";
    // The dialogs every screen uses; bound to the live shell's children 0-2 at start-up (never
    // null; a dialog without its object treats every operation as failing, which is logged).
    static WaitingDialog* waitingDialog;
    static YesOrNoDialog* yesOrNoDialog;
    static MessageDialog* messageDialog;
    // Makes the three dialogs new (cancelable) and binds them and the toast to `shell`'s children
    // 0 to 3.
    static void BindDialogs(engine::Node* shell);

    // The live shell, null when there is none (or it is being destroyed).
    static inline SharedResources* sharedResources = nullptr;

    // Set in the scene: the holder of the full-screen fader, shown only while a scene load runs,
    // and the fader whose colour alpha the loader animates.
    engine::Node* sceneFaderCanvas = nullptr;
    // Set by the splash scene: this shell runs the start-up sequence when it starts. A shell made
    // elsewhere (a song run straight from the command line) only binds its dialogs and sounds.
    bool runsStartUp = false;
    // Where the first picture is slow to come (a browser compiles the game's code as it first
    // runs), the start-up sequence runs in the splash's second frame, once its first is on the
    // screen, rather than before the first is drawn.
    static inline bool startUpAfterFirstFrame = false;
    engine::Image* sceneFader = nullptr;

    // The page whose scene load this instance last started; empty for a new shell.
    const std::string& lastVisiblePage() const { return _lastVisiblePage; }

    // Creation: 60 fps; a second shell destroys itself, the first is kept across scene loads.
    void Awake() override;
    // Binds the sound sources to this shell's audio components.
    void Start() override;
    // The shell's frame work; ends with the scene check.
    void Update() override;
    void OnDestroy() override;

    // The per-frame scene check, the last step of the shell's frame work.
    void SceneCheck();

    // Start-up (the splash scene's shell runs it when it starts; all in one frame).
    void StartUpSequence();
    engine::Routine StartUpInNextFrame();
    // The account step: logged in, or the connectivity probe and then a guest registration.
    void AuthenticateUser();
    // Starts the store product fetch and is done.
    void InitLibraries();
    // Asks the server for the newest build and offers it in the message dialog.
    void CheckForSoftwareUpdates();
    // The server catalog refresh (through ShellSteps::checkAssets); without one, logs an error
    // and leaves loadCatalogMusic set, as a fetch that ended without a list would.
    void CheckAssets();
    // The catalog and the unlock list from the preference store (through
    // ShellSteps::loadStoredCatalog; without one the built-in catalog's load), then loadCatalogMusic.
    void LoadStoredCatalog();

    // The start-up gate: once all four flags are set, "SplashScreen" for 1500 ms, then "MainMenu".
    static constexpr long long GATE_WAIT_MS = 1500;

    // The eleven sound sources, bound from the shell's audio components in this order.
    struct Audio {
        static inline engine::AudioSource* GameSound = nullptr;
        static inline engine::AudioSource* CoinsCounter = nullptr;
        static inline engine::AudioSource* WinnerSound = nullptr;
        static inline engine::AudioSource* DBSound = nullptr;
        static inline engine::AudioSource* BackgroundMusic = nullptr;
        static inline engine::AudioSource* EndLoadingSound = nullptr;
        static inline engine::AudioSource* TabButtonSound = nullptr;
        static inline engine::AudioSource* FillSquareDbSound = nullptr;
        static inline engine::AudioSource* BackgroundDB = nullptr;
        static inline engine::AudioSource* LoserSound = nullptr;
        static inline engine::AudioSource* ClickSound = nullptr;

        // Binds the sources to the shell node's audio components 0 to 10 (missing ones stay null),
        // puts the song and the two background loops on the music bus and the cues on the sound
        // bus, and applies the stored switches (AudioSettings).
        static void Bind(engine::Node* shell);
        // The player's sound and music switches: mute or restore the buses at once (the sources
        // play on underneath, so a switch turned back on is heard where the sound is by then).
        static void ApplySwitches(bool soundOn, bool musicOn);
        // Mixer buses: the song and the menu music, the cues. Bus 0 is for sounds the player asks
        // for whatever the switches say (the settings page's clicks).
        static constexpr int MUSIC_BUS = 1;
        static constexpr int SOUND_BUS = 2;
        // Forgets every source that lives on `shell` (the shell is going away).
        static void Unbind(const engine::Node* shell);

        static void PlayTabButtonSound();
        static void PlayCoinCounter();
        static void PlayGameSound();
        static void StopGameSound();
        static void PlayLoserSound();
        static void stopLoserSound();
        static void PlayWinnerSound();    // gate: SharedData::CanPlaySound and "canPlayMusic"
        static void stopWinnerSound();
        static void PlayClickSound();     // gate: SharedData::CanPlaySound
        static void PlayDbClick();        // gate: SharedData::CanPlaySound and "canPlaySound"
        static void PlayEndLoadingSound();   // gate: SharedData::CanPlaySound and "canPlaySound"
        static void PlayFillSquareDbSound();   // gate: SharedData::CanPlaySound and "canPlaySound"
        static void PlayBackGroundDb();   // gate: "canPlayMusic"
        static void StopBackGroundDb();   // gate: "canPlayMusic"
        // Restarts the menu music from silence and raises it by 0.08 every 80 ms up to full.
        static void PlayBackGroundMainMenuMusic();
        // Lowers the menu music by 0.2 every 80 ms down to silence, then pauses or stops it.
        static void StopBackGroundMainMenuMusic(bool pause);

        static constexpr long long FADE_STEP_MS = 80;
        static constexpr float FADE_IN_STEP = 0.08f;
        static constexpr float FADE_OUT_STEP = 0.2f;
    };

private:
    // The rest of a frame's work after the gate: the back key, then the scene check.
    void BackKeyAndSceneCheck();
    // The back key; false when this frame's work ends there (no scene check).
    bool BackKey();
    engine::Routine GateOpened();
    // A refused guest registration: the splash offers to try again.
    static void OfferRetry();

    long long _backHandledFrame = -1;
    std::string _lastVisiblePage;
    int _drawLastHook = 0;
};

} // namespace tessaly
