#pragma once
#include <cstdint>

namespace tessaly {

// A balance (coins, gems, experience, a total of stars or crowns) changed by `delta`, held between
// 0 and the largest int: no payment or reward ever makes a balance negative or wraps it.
int AddToBalance(int balance, std::int64_t delta);

} // namespace tessaly
