#pragma once
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaly {

// The texts of the current language ("EN" or "FA"), its two fonts and its digits. The tables are
// built into the program. Fonts are resource paths ("Font/binama"), which labels load by path;
// empty before the first load. Main thread only.
class LocalizationManager {
public:
    static inline const std::string MissingTextString = "...";

    // Builds the table of `language` and sets the fonts; an unknown code leaves an empty table
    // and the fonts as they were.
    static void LoadLocalizedText(const std::string& language);
    // The entry for `key`; "..." when no table is loaded or the key has none.
    static std::string GetLocalizedValue(const std::string& key);
    // The entry for `key`; "." when no table is loaded or the key has none.
    static std::string GetLocalizedFloadValue(const std::string& key);
    // Each character (code point) replaced by its entry, "..." for characters without one.
    static std::string GetLocalizedNumber(const std::string& number);
    static std::string GetLocalizedNumber(int number);
    // The shortest plain text that reads back as `number`, without an exponent (10 -> "10",
    // 2.5 -> "2.5", 100000 -> "100000"), each character replaced by its entry, "." for characters
    // without one.
    static std::string GetLocalizedNumber(float number);
    // "+" for a positive number, "-" for a negative one, then the localized digits of |number|.
    static std::string GetLocalizedSignedNumber(int number);
    static const std::string& GetLocalizedFont() { return _font; }
    static const std::string& GetLocalizedFontNumber() { return _fontNumber; }
    static bool GetIsReady() { return _isReady; }
    // Sets "0", "1", ... -> numbers[index] in the current table (replacing the digit entries).
    static void LoadLocalizedNumbers(const std::vector<std::string>& numbers);

    static constexpr const char* FONT_EN = "Font/berlin_sans_fb_demi_bold";
    static constexpr const char* FONT_FA = "Font/binama";
    static constexpr const char* FONT_FA_NUMBER = "Font/B Homa_0";

    // The keys of the tables, named after their text except where a name reads better.
    struct Keys {
        static inline const std::string Ok = "Ok";
        static inline const std::string Yes = "Yes";
        static inline const std::string No = "No";
        static inline const std::string Quit = "Quit";
        static inline const std::string Update = "Update";
        static inline const std::string ChangeLanguage = "ChangeLanguage";
        static inline const std::string Error = "Error";
        static inline const std::string MakeSureConnection = "MakeSureConnection";
        static inline const std::string NoVideoAdsAvailable = "NoVideoAdsAvailable";
        static inline const std::string OperationWasNotSuccesfull = "OperationWasNotSuccesfull";
        static inline const std::string SomethingWrongHappened = "SomethingWrongHappened";
        static inline const std::string NotEnoughDiamonds = "NotEnoughDiamonds";
        static inline const std::string PURCHASE_CONFIRM = "PURCHASE_CONFIRM";
        static inline const std::string diamond = "diamond";
        static inline const std::string Free = "Free";
        // What a completed store video paid, with the amount of gems.
        static inline const std::string VideoPaid = "VideoPaid";
        static inline const std::string PLAY = "PLAY";
        static inline const std::string Start = "Start";
        static inline const std::string StartGame = "StartGame";
        static inline const std::string Continue = "ContinueThe";
        static inline const std::string ContinueTheGame = "ContinueTheGame";
        static inline const std::string HardRound = "HardRound";
        static inline const std::string Paused = "Paused";
        static inline const std::string Resume = "Resume";
        static inline const std::string Restart = "Restart";
        static inline const std::string FirstRunHint = "FirstRunHint";
        static inline const std::string FirstRunKeys = "FirstRunKeys";
        static inline const std::string MainMenu = "MainMenu";
        // The keyboard's lanes (desktop).
        static inline const std::string KeysTitle = "KeysTitle";
        static inline const std::string KeysHint = "KeysHint";
        static inline const std::string KeysLaneRow = "KeysLaneRow";
        static inline const std::string KeysPressAKey = "KeysPressAKey";
        static inline const std::string KeysTaken = "KeysTaken";
        static inline const std::string KeysNotALaneKey = "KeysNotALaneKey";
        static inline const std::string KeysReset = "KeysReset";
        static inline const std::string KeysDamaged = "KeysDamaged";
        static inline const std::string BestScore = "BestScore";
        static inline const std::string DoubleCoin = "DoubleCoin";
        static inline const std::string Collect = "Collect";
        static inline const std::string FindARythm = "FindARythm";
        static inline const std::string DownloadMusic = "DownlaodMusic";
        static inline const std::string GettingInformation = "GettingInformation";
        static inline const std::string LoadMusic = "LoadMusic";
        static inline const std::string PleaseWait = "PleaseWait";
        static inline const std::string YOUR_TURN = "YOUR_TURN";
        static inline const std::string AndYourRank = "AndYourRank";
        static inline const std::string Daily = "Daily";
        static inline const std::string Weekly = "Weekly";
        static inline const std::string MyProfile = "MyProfile";
        static inline const std::string Lottery = "Lottery";
        static inline const std::string SetPassword = "SetPassword";
        static inline const std::string changePicture = "changePicture";
        static inline const std::string Bio = "Bio";
        static inline const std::string GoToStore = "GoToStore";
        static inline const std::string Email = "Email";
        static inline const std::string PhoneNumber = "PhoneNumber";
        static inline const std::string WriteSomethingAboutYourself = "WriteSomethingAboutYourself";
        static inline const std::string YourEmail = "EnterYourEmail";
        static inline const std::string YourPhoneNumber = "EnterYourPhoneNumber";
        static inline const std::string DesignYourOwnCard = "DesignYourOwnCard";
        static inline const std::string Winners = "Winners";
        static inline const std::string Prizes = "Prizes";
        static inline const std::string NoConnectionPleaseTryAgain = "NoConnectionPleaseTryAgain";
        static inline const std::string EnteredPasswordIsTooShort = "EnteredPasswordIsTooShort";
        static inline const std::string PasswordsDontMatch = "PasswordsDontMatch";
        static inline const std::string PasswordMustContainDigitAndLetter = "PasswordMustContainDigitAndLetter";
        static inline const std::string FriendsList = "FriendsList";
        static inline const std::string Participant = "Participant";
        static inline const std::string Tickets = "Tickets";
        static inline const std::string YouHaveNotEnoughCoin = "YouHaveNotEnoughCoin";
        static inline const std::string EULA = "eula";
        static inline const std::string RULES = "RULES";
        static inline const std::string LETS_PLAY = "LETS_PLAY";
        static inline const std::string QuestionDesigner = "QuestionDesigner";
        static inline const std::string Coin = "Coin";
        static inline const std::string CoinWithoutFaCanvert = "CoinWithoutFaCanvert";
        static inline const std::string Cup = "Cup";
        static inline const std::string Cups = "Cups";
        static inline const std::string AllTicketsTillNow = "AllTicketsTillNow";
        static inline const std::string ParticipantsTillNow = "ParticipantsTillNow";
        static inline const std::string WinToGetTickets = "WinToGetTickets";
        static inline const std::string DaysLeft = "DaysLeft";
        static inline const std::string Farvardin = "Farvardin";
        static inline const std::string Ordibehesht = "Ordibehesht";
        static inline const std::string Khordad = "Khordad";
        static inline const std::string Tir = "Tir";
        static inline const std::string Mordad = "Mordad";
        static inline const std::string Shahrivar = "Shahrivar";
        static inline const std::string Mehr = "Mehr";
        static inline const std::string Aban = "Aban";
        static inline const std::string Azar = "Azar";
        static inline const std::string Dey = "Dey";
        static inline const std::string Bahman = "Bahman";
        static inline const std::string Esfand = "Esfand";
        static inline const std::string YouWon = "YouWon";
        static inline const std::string TryHarderNextTime = "TryHarderNextTime";
        static inline const std::string YouWonCoin = "YouWonCoin";
        static inline const std::string YouWonScore = "YouWonScore";
        static inline const std::string YouWonTicket = "YouWonTicket";
        static inline const std::string TryToWinNextTime = "TryToWinNextTime";
        static inline const std::string LeaderBoard = "LeaderBoard";
        static inline const std::string TheMessageCantBeMoreThan20Characters = "TheMessageCantBeMoreThan20Characters";
        static inline const std::string ItsNotYourTurn = "ItsNotYourTurn";
        static inline const std::string YouWillLoseIfYouLeave = "YouWillLoseIfYouLeave";
        static inline const std::string OkIWantToLeave = "OkIWantToLeave";
        static inline const std::string hintHeaderCoin = "hintHeaderCoin";
        static inline const std::string hintHeaderScore = "hintHeaderScore";
        static inline const std::string Score = "Score";
        static inline const std::string Level = "Level";
        static inline const std::string SentFriendRequest = "SentFriendRequest";
        static inline const std::string FriendRequestReceived = "FriendRequestReceived";
        static inline const std::string FriendsRelation = "FriendsRelation";
        static inline const std::string YouBlockedThisPerson = "YouBlockedThisPerson";
        static inline const std::string YouAreBlocked = "YouAreBlocked";
        static inline const std::string ConfirmRemoveFriend = "ConfirmRemoveFriend";
        static inline const std::string ConfirmBlockFriend = "ConfirmBlockFriend";
        static inline const std::string changePasswordSuccefully = "changePasswordSuccefully";
        static inline const std::string NO_CONNECTION_STILL_TRYING = "NO_CONNECTION_STILL_TRYING";
        static inline const std::string ChangesWereSavedSuccessfully = "ChangesWereSavedSuccessfully";
        static inline const std::string AreYouSure = "AreYouSure";
        static inline const std::string UserWasKicked = "UserWasKicked";
        static inline const std::string UserWasTurnedToGhost = "UserWasTurnedToGhost";
        static inline const std::string WarningSuccessfullySent = "WarningSuccessfullySent";
        static inline const std::string EnteredGamertagIsTooShort = "EnteredGamertagIsTooShort";
        static inline const std::string WriteYourGamertagInEnglishLetters = "WriteYourGamertagInEnglishLetters";
        static inline const std::string YouHaventEnteredTheSex = "YouHaventEnteredTheSex";
        static inline const std::string YouHaventEnteredTheAge = "YouHaventEnteredTheAge";
        static inline const std::string AgeMustBeBetween1And100 = "AgeMustBeBetween1And100";
        static inline const std::string ComingSoon = "ComingSoon";
        static inline const std::string UnBlockUser = "UnBlock";
        static inline const std::string Store = "Store";
        static inline const std::string Profile = "Profile";
        static inline const std::string Friends = "Friends";
        static inline const std::string Female = "Female";
        static inline const std::string Male = "Male";
        static inline const std::string EnterYourAge = "EnterYourAge";
        static inline const std::string EnterYourGamerTag = "EnterYourGamerTag";
        static inline const std::string EnterYourPassword = "EnterYourPassword";
        static inline const std::string EnterYourPasswordAgain = "EnterYourPasswordAgain";
        static inline const std::string ConfirmPassword = "ConfirmPassword";
        static inline const std::string Save = "Save";
        static inline const std::string EnterText = "EnterText";
        static inline const std::string News = "News";
        static inline const std::string SupportTelegram = "SupportTelegram";
        static inline const std::string SupportEmail = "SupportEmail";
        static inline const std::string AboutUs = "AboutUs";
        static inline const std::string textAboutUs = "textAboutUs";
        static inline const std::string noFriends = "NoFriends";
        static inline const std::string Searching = "Searching";
        static inline const std::string Sounds = "Sounds";
        static inline const std::string Language = "Language";
        static inline const std::string Setting = "Setting";
        static inline const std::string GeneralSetting = "GeneralSetting";
        static inline const std::string Music = "Music";
        static inline const std::string GameSound = "GameSound";
        static inline const std::string PreparingGame = "PreparingGame";
        static inline const std::string waitForOtherPlayers = "waitForOtherPlayers";
        static inline const std::string FA = "FA";
        static inline const std::string EN = "EN";
        static inline const std::string Players = "Players";
        static inline const std::string Loading = "Loading";
        static inline const std::string LowCoins = "LowCoins";
        static inline const std::string RechargeCoin = "RechargeCoin";
        static inline const std::string Minute = "minute";
        static inline const std::string Second = "second";
        static inline const std::string TheNumberYouhaveEnteredIsInvalid = "TheNumberYouhaveEnteredIsInvalid";
        static inline const std::string NewUser = "NewUser";
        static inline const std::string IHaveAnAccount = "IHaveAnAccount";
        static inline const std::string Register = "Register";
        static inline const std::string Login = "Login";
        static inline const std::string WriteYourGamertagAndYourPasswordToLoginToYourAccount = "WriteYourGamertagAndYourPasswordToLoginToYourAccount";
        static inline const std::string Submit = "Submit";
        static inline const std::string PowerUp = "PowerUp";
        static inline const std::string buyCups = "buyCups";
        static inline const std::string ClaimPrize = "ClaimPrize";
        static inline const std::string ToClaimPrizeContactSupport = "ToClaimPrizeContactSupport";
        static inline const std::string DialogChangeThePassword = "DialogChangeThePassword";
        static inline const std::string AdsNotSeeCompelete = "AdsNotSeeCompelete";
        // The settings page.
        static inline const std::string SettingsTitle = "SettingsTitle";
        static inline const std::string SettingsOffset = "SettingsOffset";
        static inline const std::string SettingsOffsetHint = "SettingsOffsetHint";
        static inline const std::string SettingsMs = "SettingsMs";
        static inline const std::string SettingsPreview = "SettingsPreview";
        static inline const std::string SettingsStop = "SettingsStop";
        static inline const std::string SettingsOffsetRange = "SettingsOffsetRange";
        static inline const std::string SettingsOffsetSaved = "SettingsOffsetSaved";
        static inline const std::string SettingsCalibration = "SettingsCalibration";
        static inline const std::string SettingsListenTest = "SettingsListenTest";
        static inline const std::string SettingsWatchTest = "SettingsWatchTest";
        static inline const std::string SettingsListenHow = "SettingsListenHow";
        static inline const std::string SettingsWatchHow = "SettingsWatchHow";
        static inline const std::string SettingsListenResult = "SettingsListenResult";
        static inline const std::string SettingsWatchResult = "SettingsWatchResult";
        static inline const std::string SettingsListenPending = "SettingsListenPending";
        static inline const std::string SettingsWatchPending = "SettingsWatchPending";
        static inline const std::string SettingsNoTaps = "SettingsNoTaps";
        static inline const std::string SettingsOffBeat = "SettingsOffBeat";
        static inline const std::string SettingsProposal = "SettingsProposal";
        static inline const std::string SettingsRunBoth = "SettingsRunBoth";
        static inline const std::string SettingsOn = "SettingsOn";
        static inline const std::string SettingsOff = "SettingsOff";
        static inline const std::string SettingsAudioBlock = "SettingsAudioBlock";
        static inline const std::string SettingsLatencyLowest = "SettingsLatencyLowest";
        static inline const std::string SettingsLatencyLow = "SettingsLatencyLow";
        static inline const std::string SettingsLatencyNormal = "SettingsLatencyNormal";
        static inline const std::string SettingsLatencySafe = "SettingsLatencySafe";
        static inline const std::string SettingsBlockInfo = "SettingsBlockInfo";
        static inline const std::string SettingsBlockSilent = "SettingsBlockSilent";
        static inline const std::string SettingsKeys = "SettingsKeys";
        static inline const std::string SettingsKeysChange = "SettingsKeysChange";
        static inline const std::string SettingsDamaged = "SettingsDamaged";
    };

    struct TextEntry {
        const char* key;
        const char* english;
        const char* persian;
    };
    // Every text key with its English and Persian text, in table order.
    static const std::vector<TextEntry>& Texts();

private:
    // Null (absent) until the first load.
    static inline std::optional<std::unordered_map<std::string, std::string>> _localizedText;
    static inline std::string _font;
    static inline std::string _fontNumber;
    static inline bool _isReady = false;
    static const std::string* Find(const std::string& key);
};

} // namespace tessaly
