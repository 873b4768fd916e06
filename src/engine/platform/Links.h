#pragma once
#include <functional>
#include <string>

namespace engine {

// The platform's link opener (a web page, a store page): the browser or the market app.
class Links {
public:
    // Hands `url` to the opener. False, with a log line, when the machine has none or it refused.
    static bool Open(const std::string& url);
    // Replaces the platform's opener (tests, tools); null restores it.
    static void SetOpener(std::function<bool(const std::string&)> opener);
};

} // namespace engine
