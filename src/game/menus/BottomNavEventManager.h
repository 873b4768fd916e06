#pragma once
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "game/menus/TopBarView.h"
#include "game/menus/Wallet.h"

namespace engine {
class Node;
}

namespace tessaly {

// The menu's top bar: the coin and gem balances (its wallet), the level badge, the language
// toggle, and the two dialogs it opens. It composes the parts that do the work: `LevelPanel`,
// `TopBarStore` (with the payments in `StoreTrades`) and `LanguageReload`. One top bar lives per
// run of the game: it is made with the main menu, kept across scene loads, and a second one
// destroys itself at once. The bar shows on the main menu and the result page only. The node is
// named NODE_NAME so the language reload can find it.
class BottomNavEventManager : public engine::Cloneable<BottomNavEventManager, engine::Behaviour> {
public:
    static inline const std::string NODE_NAME = "Canvas bottom nav";

    // The live top bar; null when there is none.
    static inline BottomNavEventManager* bottomNavEventManager = nullptr;

    // The parts the main menu's builder made, held for the top bar's life.
    void SetView(TopBarView view) { _view = view; }
    const TopBarView& view() const { return _view; }
    // The balance labels ("experience txt" and "diamond txt"), looked up when the bar starts.
    // Other screens reach them through `Wallet::Labels()`.
    const WalletLabels& wallet() const { return _wallet; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void openDialogLevel();
    void StoreDialog();
    void storeButton();
    void CloseDialog(engine::Node* dialog);

    // The back key: hides the store, else the level panel; true when one of them was showing.
    static bool TakeBack();

private:
    TopBarView _view;
    WalletLabels _wallet;
    bool _isLive = false;
    int _drawOrderHook = 0;
};

} // namespace tessaly
