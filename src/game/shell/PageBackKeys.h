#pragma once
#include <functional>
#include <string>
#include <unordered_map>

namespace tessaly {

// What the back key does on each page. A page registers its TakeBack with its scene (the splash
// screen's is the shell's own), and the shell runs the current page's once the dialogs and the
// top bar have passed the key on. A TakeBack runs while its page is the current one, also while
// that page's scene still loads, so it is a static function of the page.
class PageBackKeys {
public:
    // Returns true when the page took the key: the shell leaves this frame's scene check to the
    // next frame.
    using TakeBack = std::function<bool()>;

    static void Register(const std::string& page, TakeBack takeBack) { _pages[page] = std::move(takeBack); }
    static bool Has(const std::string& page) { return _pages.count(page) > 0; }
    // The answer of `page`; false for a page that registered none (the key does nothing there).
    static bool Take(const std::string& page) {
        auto it = _pages.find(page);
        return it != _pages.end() && it->second && it->second();
    }

private:
    static inline std::unordered_map<std::string, TakeBack> _pages;
};

} // namespace tessaly
