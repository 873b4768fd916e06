#pragma once
#include <string>

#include "game/state/BuildSettings.h"

namespace tessaly {

// The build's fixed configuration: market, build number, default language, page names, network
// constants and the two data folders. The per-market settings are chosen the first time any of
// them is read, by SetBuildConfiguration with this build's market and build number (the build
// settings TESSALY_MARKET and TESSALY_APP_VERSION; "GooglePlay" and 83 by default).
class Config {
public:
    // Per-market settings (read accessors; written only by SetBuildConfiguration).
    static int APP_VERSION();
    static const std::string& MARKET_NAME();
    static const std::string& DEFAULT_LANGUAGE_CODE();
    static const std::string& MARKET_INTENT_URI_PAGE();
    static const std::string& APPLICATION_ID();

    // Sets APP_VERSION first, then the settings of `config`; throws std::invalid_argument
    // "Undefined build config" for a market outside the five (APP_VERSION is already set then).
    static void SetBuildConfiguration(const std::string& config, int appVersion);
    // Start-up calls it; there is nothing to prepare.
    static void Prepare() {}
    // Points the transport and the country lookup at this build's servers.
    static void UseBuildServers();

    // The page most recently requested through SharedResources::OnPageSelected; "" at start.
    static inline std::string FRAGMENT_CURRENT = "";

    static inline const std::string PAGE_SPALSH_SCREEN = "SplashScreen";
    static inline const std::string PAGE_MAIN_MENU = "MainMenu";
    static inline const std::string PAGE_WAITING_SCENE = "WaitingScene";
    static inline const std::string PAGE_PLAYGROUND_GAME = "GameScene";
    static inline const std::string PAGE_RESULT_PAGE = "ResultPage";
    static inline const std::string PAGE_TEST_SCENE = "TestScene";
    // The settings page (offset, calibration, sound, audio block), opened from the top bar.
    static inline const std::string PAGE_SETTINGS = "SettingsPage";

    static constexpr int SERVER_PORT = 2345;
    // Hosts and links are build settings (see BuildSettings.h.in).
    static constexpr const char* SERVER_LINK = build::API_LINK;         // web API base, ends in "v1/"
    static constexpr const char* SERVER_ADDRESS = build::SERVER_HOST;   // host of the socket server
    static constexpr const char* CONTENT_LINK = build::CONTENT_BASE;    // content server base, ends in "/"
    static constexpr const char* CONNECTIVITY_PROBE_LINK = build::PROBE_URL;
    static constexpr const char* COUNTRY_LOOKUP_LINK = build::COUNTRY_LOOKUP_URL;

    static constexpr int RESPONSE_OK = 100;
    static constexpr int RESPONSE_NOK = -100;
    static inline const std::string USER_DATA_FILE_NAME = "Catalog.TR";
    static inline const std::string FIRST_MUSIC_NAME = "Exo";
    static inline const std::string PRODUCT_CATEGORY_VIDEO_AD = "video_ad";
    static inline const std::string IRAN = "IR";

    // A data folder under the persistent data folder, built anew from
    // SharedData::ApplicationPersistentDataPath on every access.
    class Directories {
    public:
        static Directories ASSETS();   // downloaded song audio: <data>/Assets/
        static Directories NOTES();    // downloaded note charts: <data>/UserData/
        const std::string Path;

    private:
        explicit Directories(std::string path) : Path(std::move(path)) {}
    };

private:
    struct Settings;
    static Settings& Current();
    static void FillSettings(Settings& settings, const std::string& config, int appVersion);
};

} // namespace tessaly
