#pragma once
#include <optional>
#include <string>

namespace tessaly {

// What the desktop house provider does with each video request, per provider: the run's
// --ads option or TESSALY_ADS (docs/ads.md).
class HouseAdSettings {
public:
    enum class Mode { NoAd, FailToLoad, NoNetwork, Expire, Play };

    // "none", "fail", "network", "expire", "play"; null for anything else.
    static std::optional<Mode> ModeNamed(const std::string& name);
    static const char* NameOf(Mode mode);
    // A setting for both providers ("play") or for each ("tapsell=none,admob=play"; a provider not
    // named keeps its mode). False, changing nothing, for a setting that cannot be read.
    static bool Configure(const std::string& setting);
    // Reads TESSALY_ADS when it is set; false when it is set but cannot be read.
    static bool ConfigureFromEnvironment();
    static Mode TapsellMode() { return _tapsellMode; }
    static Mode AdMobMode() { return _adMobMode; }
    // Both back to "play".
    static void Reset() { _tapsellMode = _adMobMode = Mode::Play; }

    // How long a request takes to answer.
    static constexpr long long LOAD_MS = 500;

private:
    static inline Mode _tapsellMode = Mode::Play;
    static inline Mode _adMobMode = Mode::Play;
};

} // namespace tessaly
