#pragma once

namespace tessaly {

struct SettingsView;

// Builds "SettingsPage": a header with the back button and the title, a notice line, the offset
// card (value, slider, step buttons, hint, preview button and its little lane), the calibration
// card (the two test buttons, both results, the proposal and "Save"), the sound card (the two
// switches and the block choices with what the device gave) and the "Keys" section, an empty
// holder the key bindings go into. The test panel covers everything while a tap test runs.
//
// The contract SettingsPage relies on (checked by a test): each step and block button's child 0
// carries its caption Label; keysSection is a node named "Keys" with its title as child 0.
class SettingsScene {
public:
    // Builds the scene with its SettingsPage, which holds the parts made; returns a copy of them.
    static SettingsView Build();
    // Registers the builder under the page name "SettingsPage".
    static void Register();
};

} // namespace tessaly
