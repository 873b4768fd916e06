#pragma once
#include "engine/core/Node.h"

namespace tessaly {

// The shell's part of the scene list. The app calls RegisterShellScenes after registering the
// pages other modules build: it adds "SplashScreen" (which holds the shell object) and a plain
// placeholder for "MainMenu" and "WaitingScene" when nothing else registered those names (a program
// that links only the shell), and the dialog previews.
class ShellScenes {
public:
    static void RegisterShellScenes();

    // The shell object: a root named "SharedResources" with the SharedResources behaviour, its
    // eleven sound sources (the song source first, then the cues in their binding order), and the
    // full-screen fader canvas as its last child (hidden until a scene load shows it). Children
    // 0 to 3 are left to the dialogs and the toast.
    static engine::Node* BuildShell();

    // The splash page: the shell (which runs the start-up) and the splash view.
    static void BuildSplashScreen();
    // What the player sees on the splash: the title over the game's lanes, a spinner, the busy
    // label and a hidden retry button (RETRY_BUTTON) for a refused guest registration.
    static void BuildSplashView();
    // "preview:<dialog>": the splash view with one dialog (or the toast) open, for looking at
    // them (--scene); the shell there runs no start-up.
    static void BuildDialogPreview(const std::string& dialog);
    static inline const std::string PREVIEW_PREFIX = "preview:";
    static inline const std::string RETRY_BUTTON = "Retry";
    // A page with a background and its name; stands in until the page's own screen exists.
    static void BuildPlaceholderPage(const std::string& pageName);
};

} // namespace tessaly
