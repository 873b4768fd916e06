#pragma once
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/routine/Routine.h"
#include "game/menus/TopBarView.h"

namespace engine {
class Button;
class Image;
class Label;
class Node;
class Sprite;
}

namespace tessaly {

namespace AddComponent {
class List;
}
class ListItemBase;
struct Product;

// The menu's top bar: the coin and gem balances, the level badge, the language toggle, and the
// two dialogs it opens, the level panel and the store. One top bar lives per run of the game: it
// is made with the main menu, kept across scene loads, and a second one destroys itself at once.
// The bar shows on the main menu and the result page only. The node is named NODE_NAME so the
// language reload can find it.
class BottomNavEventManager : public engine::Cloneable<BottomNavEventManager, engine::Behaviour> {
public:
    static inline const std::string NODE_NAME = "Canvas bottom nav";

    // The live top bar; null when there is none.
    static inline BottomNavEventManager* bottomNavEventManager = nullptr;
    // The balance labels ("experience txt" and "diamond txt"), looked up when the bar starts;
    // the song list, the level-up dialog and the result page count them up.
    static inline engine::Label* coinsTxt = nullptr;
    static inline engine::Label* diamondTxt = nullptr;

    // The parts the main menu's builder made, held for the top bar's life.
    void SetView(TopBarView view) { _view = view; }
    const TopBarView& view() const { return _view; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Builds the store list once the products are known, if the main menu is showing.
    engine::Routine GetStoreProducts();
    void HandleOnItemLoadedHandler(ListItemBase& item);
    void openDialogLevel();
    void StoreDialog();
    void storeButton();
    void CloseDialog(engine::Node* dialog);
    // Reloads `sceneName` (every "playground_" taken out) and destroys the objects that the
    // first scene makes afresh: the shell, the top bar, the ad driver and the video SDK's object.
    engine::Routine AsynchronousLoad(std::string sceneName);

    // The language toggle's click: asks, then switches and restarts at the splash.
    void ChangeLanguageClicked();
    // The confirmed switch: "FA" becomes "EN", anything else "FA"; stored, then the reload.
    void SwitchLanguage();
    // A product row's click, and the "coins" trade once the player confirmed it.
    void ProductClicked(const Product& product);
    void Trade(const Product& product);
    // The "video_ad" reward: the store closes and the product's amount is added to the gems.
    void VideoReward(const Product& product);

    // The back key: hides the store, else the level panel; true when one of them was showing.
    static bool TakeBack();

    // The store product fetch of start-up: at most two requests, 3000 ms apart; the built-in
    // product list when neither brings any products.
    static engine::Routine LoadStoreProducts();
    static void StartLoadingStoreProducts();

private:
    TopBarView _view;
    bool _isLive = false;
    bool _storeListBuilt = false;
    int _drawOrderHook = 0;
};

} // namespace tessaly
