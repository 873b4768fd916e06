#pragma once
#include <vector>

namespace tessaly::packaging {

// The application icon, drawn in code: the board's cream lanes with dark tiles falling down them
// and one tile just tapped. `rgba` is resized to size x size pixels, row 0 at the top.
void PaintAppIcon(std::vector<unsigned char>& rgba, int size);

} // namespace tessaly::packaging
