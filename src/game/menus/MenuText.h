#pragma once
#include <cstdint>

namespace tessaly::menus {

// A balance changed by `delta`, held between 0 and the largest int: no payment or reward ever
// makes a balance negative or wraps it.
int AddToBalance(int balance, std::int64_t delta);

} // namespace tessaly::menus
