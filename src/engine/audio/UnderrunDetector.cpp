#include "engine/audio/UnderrunDetector.h"

#include <algorithm>

namespace engine {

double UnderrunDetector::LeadFrames(int64_t nowNs) const {
    double played = static_cast<double>(nowNs - _baseNs) * _rate / 1e9;
    return static_cast<double>(_rendered) - played;
}

void UnderrunDetector::Feed(int64_t nowNs, int frames) {
    if (!_started) {
        _started = true;
        _baseNs = _startNs = _windowStartNs = nowNs;
        _rendered = frames;
        _reference = _windowMin = static_cast<double>(frames);
        return;
    }
    const double lead = LeadFrames(nowNs);
    if (!_warm) {
        _reference = std::min(_reference, lead);
        if (nowNs - _startNs >= WARM_UP_NS) {
            _warm = true;
            _windowStartNs = nowNs;
            _windowMin = lead;
        }
    } else if (lead < _reference - _blockFrames) {
        _count.fetch_add(1, std::memory_order_relaxed);
        // Count the gap once: from here the card plays on from what we hand it now.
        _baseNs += static_cast<int64_t>((_reference - lead) * 1e9 / _rate);
        _windowStartNs = nowNs;
        _windowMin = _reference;
    } else {
        _windowMin = std::min(_windowMin, lead);
        if (nowNs - _windowStartNs >= DRIFT_WINDOW_NS) {
            _baseNs += static_cast<int64_t>((_reference - _windowMin) * 1e9 / _rate);
            _windowStartNs = nowNs;
            _windowMin = _reference;
        }
    }
    _rendered += frames;
}

} // namespace engine
