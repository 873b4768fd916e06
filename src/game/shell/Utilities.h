#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Routine;
class Sprite;
}

namespace tessaly {

using Bytes = std::vector<std::uint8_t>;

// The game's toolbox: text templates, number and text shortening, files and MD5 digests, time and
// platform queries. The count-up routines are Utilities::Lerp (UtilitiesLerp.h).
class Utilities {
public:
    // For i = 0, 1, ... in order, every "$i" is replaced by values[i].
    static std::string Fulfill(const std::string& message, const std::vector<std::string>& values);
    static std::string Fulfill(const std::string& message, const std::string& value);
    // "#,##0" with the group separator of the process's locale: 1234567 -> "1,234,567" in the
    // "C" locale the game runs in unless a locale is installed, "1.234.567" where "." groups.
    static std::string getFormattedNumber(int number);
    // 12345 -> "12.3K", 1234567 -> "1.23M", 999 -> "999"; decimal point and group separator of
    // the process's locale, as getFormattedNumber.
    static std::string SummarizeTheNumber(long long number);
    // Keeps the three leading digits: 123456 -> 123000; values below 1000 come back unchanged.
    static long long MaxThreeSignificantDigits(long long x);
    // `text` while it has fewer than `length` characters (or fewer than seven); otherwise its
    // first seven characters and "...".
    static std::string SummarizeTheText(const std::string& text, int length);
    // Every character is numeric in the Unicode sense (Persian digits count); true for "".
    static bool IsNumeric(const std::string& value);

    struct Numbers {
        // The integer in `text`; 0 (and a console line) when it is not one.
        static int ParseNumber(const std::string& text);
    };

    static bool IsFileExist(const std::optional<std::string>& file);
    // The whole file; nullopt when it does not exist or cannot be read (the latter is logged).
    static std::optional<Bytes> ReadFileBytes(const std::string& filePath);
    // Creates the folder `filePath` when needed and writes `bytes` to `filePath` + `name`.
    static bool WriteFileBytes(const std::string& filePath, const std::string& name, const Bytes& bytes);
    static bool WriteFileBytes(const std::string& mainPath, const std::string& folder, const std::string& name,
                               const Bytes& bytes);
    // The 16-byte MD5 digest; nullopt (logged) for a missing input.
    static std::optional<Bytes> GetMd5Hash(const std::optional<Bytes>& cachedBytesh);
    static std::optional<Bytes> GetMd5Hash(const std::string& file);
    // The PNG encoding of the picture at its native size; errors are logged and thrown on.
    static Bytes GetSpriteBytes(const engine::Sprite& sprite);
    // Reads `array` as big-endian IEEE 754 single-precision values; trailing bytes are ignored.
    // On a little-endian machine each group of four bytes in `array` is left reversed.
    static std::vector<float> ConvertByteToFloat(Bytes& array);

    // Blocks the calling thread; false after a normal sleep, true when it was cut short.
    static bool sleep(int milliseconds);
    // Millisecond + 1000 * second + 60000 * minute + 3600000 * hour + 86400000 * day of month.
    static long long GetTimeInMillis(std::chrono::sys_time<std::chrono::milliseconds> time);
    // Height in pixels of the on-screen keyboard; there is none on the desktop, so 0.
    static int GetKeyboardSize();

    // Where the songs' files come from (UtilitiesContent.cpp). The content base ends in "/";
    // the host is the base without its scheme and final "/". Build settings by default; tests
    // point them at a server of their own.
    static std::string ContentBase();
    static std::string ContentHost();
    static void SetContentBase(std::string base);
    // The page the connectivity probe fetches.
    static std::string ProbeUrl();
    static void SetProbeUrl(std::string url);

    // The connectivity probe: a plain GET of the probe page on a worker; `action` gets true on
    // the main thread when at least one byte of body came back, false otherwise (a failed request
    // too). A routine for the caller to start on one of its nodes.
    static engine::Routine CheckInternetConnection(std::function<void(bool)> action);
    // Main thread. Asks the game server for the digest of the song audio `nameMusic` (request
    // 1125, file.name = content host + "/tessaly/sound/" + nameMusic) and compares it with the
    // MD5 of `cachedFile`, both on workers; `done` runs on the main thread with 0 (no digest came),
    // 1 (equal) or 2 (different, or the cached file has no digest).
    static void GetGameSoundHash(const std::string& nameMusic, const std::string& cachedFile,
                                 std::function<void(std::int32_t)> done);
    static constexpr std::int32_t SOUND_HASH_NONE = 0;
    static constexpr std::int32_t SOUND_HASH_EQUAL = 1;
    static constexpr std::int32_t SOUND_HASH_DIFFERENT = 2;

    struct Lerp;
};

} // namespace tessaly
