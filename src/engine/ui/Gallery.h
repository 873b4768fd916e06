#pragma once

namespace engine {

// Registers the "gallery" scene: every widget and picture of the engine, with English and
// Persian texts, for looking at the renderer and trying the touch handling.
void RegisterGalleryScene();
void BuildGalleryScene();

} // namespace engine
