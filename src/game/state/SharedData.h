#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaly {

struct Asset;
struct Product;

// The unlock state per song, keyed by the song's artist name (metaData.name), true = unlocked.
// Keeps insertion order, which is also the order of the stored JSON object.
using UnlockMap = nlohmann::ordered_map<std::string, bool>;

// The process-wide game state shared between scenes. Main thread only. A text that "is not set"
// is empty. Every change of a stored value is written through AccountManager at once by the code
// that makes it.
struct SharedData {
    // The chosen song: what the song list hands the preparation screen and the game page.
    static inline int NumberIndex = 0;            // list position of the chosen song
    static inline std::string MusicNameWithoutSuffix;   // catalog name of the chosen song
    static inline std::string MusicName;          // audio file name: type "-" name "." format
    static inline std::string SongTitle;          // the chosen song's title (metaData.title), may be empty
    static inline std::string SongArtist;         // its artist (metaData.name), may be empty
    static inline std::string MusicNoteEasy;      // easy chart text
    static inline std::string MusicNoteHard;      // hard chart text
    static inline int Delay = 0;                  // ms, standard tile travel time of the easy chart
    static inline int DelayB = 0;                 // ms, same for the hard chart
    static inline int TimeToArrive = 0;           // ms, spawn lead of the easy chart
    static inline int TimeToArriveB = 0;          // ms, spawn lead of the hard chart
    static inline int CountButtonEasyLevel = 0;   // tile count of the easy chart
    static inline int CountButtonHardLevel = 0;   // tile count of the hard chart
    static inline int BestScore = 0;              // best score of the chosen song

    // The wallet: the player's balances.
    static inline int Coins = 0;
    static inline int Diamond = 0;

    // The profile: experience and levels, milestones won, unlocked songs, country and sound.
    static inline int Xp = 0;
    static inline int Level = 0;                  // derived from Xp
    static inline int ThisLevel = 0;              // level at the last level-up check
    static inline int PrizeCoefficient = 0;       // levels gained and not yet rewarded
    static inline bool OpenDialogLevelUp = false;
    static inline int SumCrown = 0;
    static inline int SumStars = 0;
    static inline UnlockMap UnlockList;
    static inline bool CanPlaySound = false;
    static inline std::string Country;            // sent with requests when set
    static inline std::string COUNTRYCODE = "IR";

    // The current run: its score, its milestones and whether the loss panel is up.
    static inline int LastCount = 0;              // score of the last run
    static inline std::vector<int> ListCrownStars;   // milestones of the current run, six slots
    static inline bool IsActivePauseMenu = false;  // the loss panel is up

    // The process: the song catalog, the store fetch, the data folder and the build.
    static std::vector<Asset> AssetsCatalog;
    static inline int CountTry = 0;               // failed fetches of the store products
    static inline std::string ApplicationPersistentDataPath;   // no trailing separator
    static inline std::string AppName = "Tessaly";
    static inline bool Debug = false;
    static const std::string FirstCatalogListMusic;   // the built-in catalog, a JSON array of Asset
    static const std::string FirstCatalogListStore;   // the built-in store products, a JSON array

    // The account: the player as the game server knows them.
    struct UserData {
        static inline int UserId = 0;
        static inline std::string GamerTag = "...";
        static inline std::string Uuid;
        static inline std::string Language;       // the active language code
        static inline int Coins = 0;
        static inline int Tickets = 0;
        static inline int Score = 0;
        static inline int Level = 0;
        static inline int CurrentLevelScore = 0;
        static inline int NextLevelScore = 0;
        static inline std::string LastAssetsCheckTime = "0";
    };

    // The store: the products the game server offers.
    struct Store {
        static std::vector<Product> Products;
    };

    // The start-up load: copies the stored profile into the shared state and loads the texts of
    // the stored language; sets SharedResources::completeLoadData last.
    static void SetAppData();
    // Makes catalog entry `asset`, at list position `numberIndex`, the chosen song: its timing
    // values, counts, file names, title and artist, as the song list hands a song on.
    static void ChooseSong(const Asset& asset, int numberIndex);
};

} // namespace tessaly
