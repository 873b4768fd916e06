#pragma once

namespace tessaly {

struct TopBarView;

// The top bar's level panel, opened by the level badge: the experience gained towards the next
// level (as a ring and as a bar, with "gained/needed" in the language's digits), the level
// reached and the next one, and the stars and crowns won so far.
namespace LevelPanel {

// Fills the panel from the profile and shows it.
void Open(const TopBarView& view);

} // namespace LevelPanel

} // namespace tessaly
