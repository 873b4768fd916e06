#pragma once
#include <optional>
#include <string>

#include "game/net/Asset.h"
#include "game/net/Product.h"
#include "game/state/SharedData.h"
#include "game/state/StartupGate.h"

// A test sets the shared state by concern in one call: SetChosenSong({.easy = chart, .delay =
// 1500}), SetWallet({.coins = 40, .gems = 5}), SetProfile({.xp = 65, .level = 3}). Only the members
// given are set; the others keep their values. Nothing is stored: a test that needs the
// preference store to agree writes it through AccountManager as the game does.
namespace tessaly::test {

// The chosen song (SharedData's song fields), as the song list hands it on.
struct ChosenSong {
    std::optional<std::string> name = {};     // MusicNameWithoutSuffix
    std::optional<std::string> title = {};    // SongTitle
    std::optional<std::string> artist = {};   // SongArtist
    std::optional<int> numberIndex = {};      // NumberIndex
    std::optional<std::string> easy = {};     // MusicNoteEasy, the easy chart's text
    std::optional<std::string> hard = {};     // MusicNoteHard
    std::optional<int> delay = {};            // Delay
    std::optional<int> timeToArrive = {};     // TimeToArrive
    std::optional<int> count = {};            // CountButtonEasyLevel
    std::optional<int> delayB = {};           // DelayB
    std::optional<int> timeToArriveB = {};    // TimeToArriveB
    std::optional<int> countB = {};           // CountButtonHardLevel
};

// The wallet.
struct Wallet {
    std::optional<int> coins = {};   // Coins
    std::optional<int> gems = {};    // Diamond
};

// The profile's progress.
struct Profile {
    std::optional<int> xp = {};                 // Xp
    std::optional<int> level = {};              // Level
    std::optional<int> thisLevel = {};          // ThisLevel
    std::optional<int> prizeCoefficient = {};   // PrizeCoefficient
    std::optional<bool> levelUpDialog = {};     // OpenDialogLevelUp
    std::optional<int> sumStars = {};           // SumStars
    std::optional<int> sumCrown = {};           // SumCrown
};

namespace detail {
template <class T>
void SetIfGiven(T& field, const std::optional<T>& value) {
    if (value) field = *value;
}
} // namespace detail

inline void SetChosenSong(const ChosenSong& song) {
    using detail::SetIfGiven;
    SetIfGiven(SharedData::MusicNameWithoutSuffix, song.name);
    SetIfGiven(SharedData::SongTitle, song.title);
    SetIfGiven(SharedData::SongArtist, song.artist);
    SetIfGiven(SharedData::NumberIndex, song.numberIndex);
    SetIfGiven(SharedData::MusicNoteEasy, song.easy);
    SetIfGiven(SharedData::MusicNoteHard, song.hard);
    SetIfGiven(SharedData::Delay, song.delay);
    SetIfGiven(SharedData::TimeToArrive, song.timeToArrive);
    SetIfGiven(SharedData::CountButtonEasyLevel, song.count);
    SetIfGiven(SharedData::DelayB, song.delayB);
    SetIfGiven(SharedData::TimeToArriveB, song.timeToArriveB);
    SetIfGiven(SharedData::CountButtonHardLevel, song.countB);
}

inline void SetWallet(const Wallet& wallet) {
    detail::SetIfGiven(SharedData::Coins, wallet.coins);
    detail::SetIfGiven(SharedData::Diamond, wallet.gems);
}

inline void SetProfile(const Profile& profile) {
    using detail::SetIfGiven;
    SetIfGiven(SharedData::Xp, profile.xp);
    SetIfGiven(SharedData::Level, profile.level);
    SetIfGiven(SharedData::ThisLevel, profile.thisLevel);
    SetIfGiven(SharedData::PrizeCoefficient, profile.prizeCoefficient);
    SetIfGiven(SharedData::OpenDialogLevelUp, profile.levelUpDialog);
    SetIfGiven(SharedData::SumStars, profile.sumStars);
    SetIfGiven(SharedData::SumCrown, profile.sumCrown);
}

// Every shared record back to the value the process starts with. The records are statics, so
// a test run in one process with others (the whole binary, shuffled) would otherwise see what an
// earlier test left: an unlock list, a wallet, a failed product fetch count.
inline void ResetSharedData() {
    SetChosenSong({.name = "", .title = "", .artist = "", .numberIndex = 0, .easy = "", .hard = "", .delay = 0,
                   .timeToArrive = 0, .count = 0, .delayB = 0, .timeToArriveB = 0, .countB = 0});
    SharedData::MusicName.clear();
    SharedData::BestScore = 0;
    SetWallet({.coins = 0, .gems = 0});
    SetProfile({.xp = 0, .level = 0, .thisLevel = 0, .prizeCoefficient = 0, .levelUpDialog = false, .sumStars = 0,
                .sumCrown = 0});
    SharedData::UnlockList.clear();
    SharedData::CanPlaySound = false;
    SharedData::Country.clear();
    SharedData::COUNTRYCODE = "IR";
    SharedData::LastCount = 0;
    SharedData::ListCrownStars.clear();
    SharedData::IsActivePauseMenu = false;
    SharedData::AssetsCatalog.clear();
    SharedData::CountTry = 0;
    SharedData::ApplicationPersistentDataPath.clear();
    SharedData::AppName = "Tessaly";
    SharedData::Debug = false;
    SharedData::UserData::UserId = 0;
    SharedData::UserData::GamerTag = "...";
    SharedData::UserData::Uuid.clear();
    SharedData::UserData::Language.clear();
    SharedData::UserData::Coins = 0;
    SharedData::UserData::Tickets = 0;
    SharedData::UserData::Score = 0;
    SharedData::UserData::Level = 0;
    SharedData::UserData::CurrentLevelScore = 0;
    SharedData::UserData::NextLevelScore = 0;
    SharedData::UserData::LastAssetsCheckTime = "0";
    SharedData::Store::Products.clear();
    StartupGate::Authenticate = false;
    StartupGate::loadCatalogMusic = false;
    StartupGate::loadCatalogStore = false;
    StartupGate::completeLoadData = false;
}

} // namespace tessaly::test
