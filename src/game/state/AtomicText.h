#pragma once
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace tessaly {

// A text that one thread replaces while another reads it: each replacement swaps in a whole new
// string at once, so a reader sees the old text or the new one, never a mix. Any thread. (A lock
// around the pointer rather than std::atomic<std::shared_ptr>, which the browser build's C++
// library does not have; it is held only for a pointer copy.)
class AtomicText {
public:
    AtomicText() : AtomicText(std::string()) {}
    AtomicText(std::string text) : _text(std::make_shared<const std::string>(std::move(text))) {}
    AtomicText(const char* text) : AtomicText(std::string(text)) {}
    AtomicText(const AtomicText&) = delete;
    AtomicText& operator=(const AtomicText&) = delete;

    AtomicText& operator=(std::string text) {
        auto fresh = std::make_shared<const std::string>(std::move(text));
        std::lock_guard lock(_mutex);
        _text.swap(fresh);
        return *this;
    }
    AtomicText& operator=(const char* text) { return *this = std::string(text); }

    std::string load() const { return *Current(); }
    operator std::string() const { return load(); }

    friend bool operator==(const AtomicText& a, std::string_view b) { return *a.Current() == b; }
    friend std::ostream& operator<<(std::ostream& out, const AtomicText& t) { return out << t.load(); }

private:
    std::shared_ptr<const std::string> Current() const {
        std::lock_guard lock(_mutex);
        return _text;
    }

    mutable std::mutex _mutex;
    std::shared_ptr<const std::string> _text;
};

} // namespace tessaly
