#include "game/state/Config.h"

#include "game/net/APIs.h"
#include "game/net/TransportDriver.h"

#include <stdexcept>

#include "game/state/SharedData.h"

namespace tessaly {

namespace {
const char* const UNSET = "DO NOT TOUCH - FILLS BY STATIC CONSTRUCTOR";
const char* const TESSALY_ID = "com.quorvane.tessaly";
}

struct Config::Settings {
    int appVersion = -1;
    std::string marketName = UNSET;
    std::string defaultLanguageCode = UNSET;
    std::string marketIntentUriPage = UNSET;
    std::string applicationId = UNSET;
};

// The settings object is made on first use and filled with this build's market before anyone
// sees it. If the market is unknown the exception leaves the object unmade, so every use fails.
Config::Settings& Config::Current() {
    static Settings* settings = [] {
        static Settings s;
        s = Settings{};
        FillSettings(s, build::MARKET, build::APP_VERSION);
        return &s;
    }();
    return *settings;
}

void Config::FillSettings(Settings& s, const std::string& config, int appVersion) {
    struct Market {
        const char* name;
        const char* defaultLanguage;
        const char* pagePrefix;
        const char* applicationId;
    };
    static const Market markets[] = {
        {"GooglePlay", "EN", build::GOOGLE_PLAY_PAGE, TESSALY_ID},
        {"CafeBazaar", "FA", build::CAFE_BAZAAR_PAGE, TESSALY_ID},
        {"Myket", "FA", build::MYKET_PAGE, TESSALY_ID},
        {"IranApps", "FA", build::IRAN_APPS_PAGE, TESSALY_ID},
        {"AppStore", "EN", build::APP_STORE_PAGE, build::APP_STORE_APPLICATION_ID},
    };
    s.appVersion = appVersion;
    for (const auto& m : markets) {
        if (config != m.name) continue;
        s.marketName = m.name;
        s.defaultLanguageCode = m.defaultLanguage;
        s.marketIntentUriPage = m.pagePrefix;
        s.applicationId = m.applicationId;
        return;
    }
    throw std::invalid_argument("Undefined build config");
}

void Config::SetBuildConfiguration(const std::string& config, int appVersion) {
    FillSettings(Current(), config, appVersion);
}

int Config::APP_VERSION() { return Current().appVersion; }
const std::string& Config::MARKET_NAME() { return Current().marketName; }
const std::string& Config::DEFAULT_LANGUAGE_CODE() { return Current().defaultLanguageCode; }
const std::string& Config::MARKET_INTENT_URI_PAGE() { return Current().marketIntentUriPage; }
const std::string& Config::APPLICATION_ID() { return Current().applicationId; }

Config::Directories Config::Directories::ASSETS() {
    return Directories(SharedData::ApplicationPersistentDataPath + "/Assets/");
}

Config::Directories Config::Directories::NOTES() {
    return Directories(SharedData::ApplicationPersistentDataPath + "/UserData/");
}

void Config::UseBuildServers() {
    TransportDriver::SetServerAddress(SERVER_ADDRESS);
    TransportDriver::SetServerPort(SERVER_PORT);
    TransportDriver::SetServerLink(SERVER_LINK);
    APIs::SetCountryLookupUrl(COUNTRY_LOOKUP_LINK);
}

} // namespace tessaly
