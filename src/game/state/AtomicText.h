#pragma once
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace tessaly {

// A text that one thread replaces while another reads it: each replacement is one atomic store
// of a whole new string, so a reader sees the old text or the new one, never a mix. Any thread.
class AtomicText {
public:
    AtomicText() : AtomicText(std::string()) {}
    AtomicText(std::string text) : _text(std::make_shared<const std::string>(std::move(text))) {}
    AtomicText(const char* text) : AtomicText(std::string(text)) {}
    AtomicText(const AtomicText&) = delete;
    AtomicText& operator=(const AtomicText&) = delete;

    AtomicText& operator=(std::string text) {
        _text.store(std::make_shared<const std::string>(std::move(text)));
        return *this;
    }
    AtomicText& operator=(const char* text) { return *this = std::string(text); }

    std::string load() const { return *_text.load(); }
    operator std::string() const { return load(); }

    friend bool operator==(const AtomicText& a, std::string_view b) { return *a._text.load() == b; }
    friend std::ostream& operator<<(std::ostream& out, const AtomicText& t) { return out << t.load(); }

private:
    std::atomic<std::shared_ptr<const std::string>> _text;
};

} // namespace tessaly
