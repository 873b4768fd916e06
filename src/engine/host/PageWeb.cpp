// What the page around the game in a browser tells the game: the browser's back button is the
// back key, and a hidden page (another tab, the phone's home screen) is the app going to the
// background, as a phone's system says it to an app; and the fonts the page fetched after the start.
#include <SDL.h>
#include <emscripten.h>

#include <string>
#include <vector>

#include "engine/ui/Font.h"

namespace {

void Push(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void tessaly_web_back() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = SDLK_AC_BACK;
    e.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

EMSCRIPTEN_KEEPALIVE void tessaly_web_visibility(int hidden) {
    if (hidden) {
        Push(SDL_APP_WILLENTERBACKGROUND);
        Push(SDL_APP_DIDENTERBACKGROUND);
    } else {
        Push(SDL_APP_WILLENTERFOREGROUND);
        Push(SDL_APP_DIDENTERFOREGROUND);
    }
}

// The fonts the page fetches after the first frame, one resource path a line ("Font/wide"): the
// labels drawn before they are there go without them, and no error is logged for them.
EMSCRIPTEN_KEEPALIVE void tessaly_web_fonts_coming(const char* resourcePaths) {
    std::vector<std::string> paths;
    std::string all = resourcePaths ? resourcePaths : "";
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        if (end > start) paths.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    engine::Fonts::ExpectLater(std::move(paths));
}

// The page wrote fonts into the assets folder that were missing until now.
EMSCRIPTEN_KEEPALIVE void tessaly_web_fonts_arrived() { engine::Fonts::ForgetMissing(); }

} // extern "C"
