/*
 * Opens a link through gOpener when one is set, otherwise through SDL. A replacement opener's
 * answer is passed on as it is, without a log line here.
 */
#include "engine/platform/Links.h"

#include <SDL.h>

#include "engine/platform/Log.h"

namespace engine {

namespace {
std::function<bool(const std::string&)> gOpener;
}

void Links::SetOpener(std::function<bool(const std::string&)> opener) { gOpener = std::move(opener); }

bool Links::Open(const std::string& url) {
    if (gOpener) return gOpener(url);
    if (SDL_OpenURL(url.c_str()) == 0) {
        Log::Info("Opened " + url);
        return true;
    }
    Log::Warning("No link opener could open " + url + ": " + SDL_GetError());
    return false;
}

} // namespace engine
