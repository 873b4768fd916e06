#pragma once
// SDL loads the X11 and sound libraries with dlopen and unloads them at SDL_Quit; what they
// allocated then looks leaked to LeakSanitizer, with no symbols to suppress it by. Tests that open
// a real window or sound device hold one of these for their whole run.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
struct IgnoreLeaks {
    IgnoreLeaks() { __lsan_disable(); }
    ~IgnoreLeaks() { __lsan_enable(); }
    IgnoreLeaks(const IgnoreLeaks&) = delete;
    IgnoreLeaks& operator=(const IgnoreLeaks&) = delete;
};
#else
struct IgnoreLeaks {
    IgnoreLeaks() {}   // user-provided, so a guard variable never reads as unused
    ~IgnoreLeaks() {}
};
#endif
