#include "game/ads/HouseAdSettings.h"

#include <cstdlib>

#include "engine/platform/Log.h"

namespace tessaly {

using Mode = HouseAdSettings::Mode;

std::optional<Mode> HouseAdSettings::ModeNamed(const std::string& name) {
    if (name == "none") return Mode::NoAd;
    if (name == "fail") return Mode::FailToLoad;
    if (name == "network") return Mode::NoNetwork;
    if (name == "expire") return Mode::Expire;
    if (name == "play") return Mode::Play;
    return std::nullopt;
}

const char* HouseAdSettings::NameOf(Mode mode) {
    switch (mode) {
        case Mode::NoAd: return "none";
        case Mode::FailToLoad: return "fail";
        case Mode::NoNetwork: return "network";
        case Mode::Expire: return "expire";
        case Mode::Play: return "play";
    }
    return "play";
}

bool HouseAdSettings::Configure(const std::string& setting) {
    Mode tapsell = _tapsellMode, adMob = _adMobMode;
    if (auto both = ModeNamed(setting)) {
        _tapsellMode = _adMobMode = *both;
        return true;
    }
    std::size_t start = 0;
    bool any = false;
    while (start <= setting.size()) {
        std::size_t end = setting.find(',', start);
        if (end == std::string::npos) end = setting.size();
        const std::string item = setting.substr(start, end - start);
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) return false;
        const std::string who = item.substr(0, eq);
        auto mode = ModeNamed(item.substr(eq + 1));
        if (!mode) return false;
        if (who == "tapsell") tapsell = *mode;
        else if (who == "admob") adMob = *mode;
        else return false;
        any = true;
        start = end + 1;
    }
    if (!any) return false;
    _tapsellMode = tapsell;
    _adMobMode = adMob;
    return true;
}

bool HouseAdSettings::ConfigureFromEnvironment() {
    const char* value = std::getenv("TESSALY_ADS");
    if (!value) return true;
    if (Configure(value)) return true;
    engine::Log::Error(std::string("TESSALY_ADS=") + value + " cannot be read; the house provider keeps its setting");
    return false;
}

} // namespace tessaly
