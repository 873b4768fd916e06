#include "game/menus/Wallet.h"

#include "game/menus/BottomNavEventManager.h"

namespace tessaly::Wallet {

WalletLabels Labels() {
    const BottomNavEventManager* bar = BottomNavEventManager::bottomNavEventManager;
    return bar ? bar->wallet() : WalletLabels{};
}

} // namespace tessaly::Wallet
