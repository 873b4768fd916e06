#include "game/state/Balance.h"

#include <algorithm>
#include <limits>

namespace tessaly {

int AddToBalance(int balance, std::int64_t delta) {
    constexpr std::int64_t MAX = std::numeric_limits<int>::max();
    // Any delta beyond a whole int's span either way gives the same end; clamped first, the sum
    // cannot overflow 64 bits.
    const std::int64_t result = balance + std::clamp<std::int64_t>(delta, -2 * MAX - 2, 2 * MAX + 2);
    return static_cast<int>(std::clamp<std::int64_t>(result, 0, MAX));
}

} // namespace tessaly
