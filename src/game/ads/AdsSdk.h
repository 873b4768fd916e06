#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The two advertising SDKs as the game uses them: only the operations the game calls, shaped like
// each SDK's own. Notifications may arrive on any thread (a real SDK calls back on its own); the
// provider driver hands each one to the main thread before it acts on it.

namespace tessaly {

// ---- The zone-based SDK ("Tapsell") ----------------------------------------------------------

struct TapsellShowOptions {
    bool backDisabled = false;
    bool immersiveMode = false;
    bool rotationUnlocked = true;
    bool showDialog = true;
};

// The five notifications of one zone request.
struct TapsellRequestListener {
    std::function<void(const std::string& adId)> onAdAvailable;
    std::function<void()> onNoAdAvailable;
    std::function<void(const std::string& message)> onError;
    std::function<void()> onNoNetwork;
    std::function<void(const std::string& adId)> onExpiring;
};

class TapsellSdk {
public:
    virtual ~TapsellSdk() = default;
    virtual void Initialize(const std::string& appKey) = 0;
    // Asks for one ad of `zoneId`; `cached` false asks the network, not the SDK's cache.
    virtual void RequestAd(const std::string& zoneId, bool cached, TapsellRequestListener listener) = 0;
    virtual void ShowAd(const std::string& zoneId, const std::string& adId, const TapsellShowOptions& options) = 0;

    // The SDK's one global ad-finished slot, called with `completed` when a shown ad ends.
    // Setting an empty function clears it.
    using AdFinished = std::function<void(const std::string& adId, bool completed)>;
    void SetAdFinishedListener(AdFinished listener) {
        std::lock_guard lock(_slotMutex);
        _finished = std::move(listener);
    }
    bool HasAdFinishedListener() const {
        std::lock_guard lock(_slotMutex);
        return static_cast<bool>(_finished);
    }

protected:
    // For the SDK side: calls whatever is in the slot now (any thread).
    void RaiseAdFinished(const std::string& adId, bool completed) {
        AdFinished call;
        {
            std::lock_guard lock(_slotMutex);
            call = _finished;
        }
        if (call) call(adId, completed);
    }

private:
    mutable std::mutex _slotMutex;
    AdFinished _finished;
};

// ---- The ad-unit-based SDK ("AdMob") ---------------------------------------------------------

// One notification of a rewarded-ad object: handlers subscribe and unsubscribe by the number
// Subscribe gave; the SDK raises it from any thread.
template <class... Args>
class SdkEvent {
public:
    using Handler = std::function<void(Args...)>;
    int Subscribe(Handler handler) {
        std::lock_guard lock(_mutex);
        _handlers.emplace(++_next, std::move(handler));
        return _next;
    }
    void Unsubscribe(int id) {
        std::lock_guard lock(_mutex);
        _handlers.erase(id);
    }
    int count() const {
        std::lock_guard lock(_mutex);
        return static_cast<int>(_handlers.size());
    }
    void Raise(Args... args) {
        std::map<int, Handler> now;
        {
            std::lock_guard lock(_mutex);
            now = _handlers;
        }
        for (auto& [id, handler] : now) handler(args...);
    }

private:
    mutable std::mutex _mutex;
    std::map<int, Handler> _handlers;
    int _next = 0;
};

struct AdRequest {
    static AdRequest Default() { return {}; }
};

class RewardedAd {
public:
    explicit RewardedAd(std::string adUnitId) : _adUnitId(std::move(adUnitId)) {}
    virtual ~RewardedAd() = default;
    const std::string& adUnitId() const { return _adUnitId; }

    SdkEvent<const std::string&> OnAdFailedToLoad;   // the SDK's message
    SdkEvent<> OnUserEarnedReward;
    SdkEvent<> OnAdLoaded;
    SdkEvent<> OnAdClosed;

    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;

    int handlerCount() const {
        return OnAdFailedToLoad.count() + OnUserEarnedReward.count() + OnAdLoaded.count() + OnAdClosed.count();
    }

private:
    std::string _adUnitId;
};

class AdMobSdk {
public:
    virtual ~AdMobSdk() = default;
    virtual void Initialize(const std::string& appId) = 0;
    virtual std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) = 0;
};

} // namespace tessaly
