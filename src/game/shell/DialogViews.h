#pragma once

namespace engine {
class Node;
}

namespace tessaly {

// The scene objects of the dialogs and the toast, made as the shell's first four children, all
// hidden: 0 the busy dialog, 1 the confirmation dialog, 2 the message dialog, 3 the toast. Each
// dialog is a dimmed full-screen backdrop that takes the touches (its child 0) and a rounded
// panel with a shadow (its child 1) holding the named parts the dialogs look up.
struct DialogViews {
    static void Build(engine::Node* shell);
    // A spinner: a faint ring with a turning arc (ProgressAnimation) inside `parent`.
    static engine::Node* MakeSpinner(engine::Node* parent, float size, float y);
};

} // namespace tessaly
