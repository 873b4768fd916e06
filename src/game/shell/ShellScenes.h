#pragma once
#include "engine/core/Node.h"

namespace tessaly {

// The shell's part of the scene list. The app calls RegisterShellScenes after registering the
// pages other modules build: it adds "SplashScreen" (which holds the shell object) and a plain
// placeholder for "WaitingScene" when nothing else registered that name.
class ShellScenes {
public:
    static void RegisterShellScenes();

    // The shell object: a root named "SharedResources" with the SharedResources behaviour, its
    // eleven sound sources (the song source first, then the cues in their binding order), and the
    // full-screen fader canvas as its last child (hidden until a scene load shows it). Children
    // 0 to 3 are left to the dialogs and the toast.
    static engine::Node* BuildShell();

    static void BuildSplashScreen();
    // A page with a background and its name; stands in until the page's own screen exists.
    static void BuildPlaceholderPage(const std::string& pageName);
};

} // namespace tessaly
