#include "game/menus/MenuText.h"

#include <algorithm>
#include <limits>

namespace tessaly::menus {

int AddToBalance(int balance, std::int64_t delta) {
    std::int64_t result = static_cast<std::int64_t>(balance) + delta;
    return static_cast<int>(std::clamp<std::int64_t>(result, 0, std::numeric_limits<int>::max()));
}

} // namespace tessaly::menus
