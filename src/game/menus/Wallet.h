#pragma once

namespace engine {
class Label;
}

namespace tessaly {

// The coin and gem balances as the top bar shows them. The song list's unlocks, the level-up
// dialog, the store and the result page count these two labels up; they belong to the live top
// bar, which looks them up when it starts and lets them go when it is destroyed.
struct WalletLabels {
    engine::Label* coins = nullptr;      // "experience txt"
    engine::Label* diamonds = nullptr;   // "diamond txt"
};

namespace Wallet {

// The live top bar's balance labels; both null while there is no top bar (or before it started).
WalletLabels Labels();

} // namespace Wallet

} // namespace tessaly
