/*
 * Implements the game's general helpers as functions that keep no state between calls. Numbers are
 * shortened with integer arithmetic, then written by Grouped or Decimal, which ask the global
 * locale for its separators at each call, so a newly installed locale shows in the next string.
 * Text is measured and cut by code point through CodePoints, not by byte. The file and digest
 * helpers report failure in their return value, and a file's digest is its bytes passed on to the
 * byte overload. ConvertByteToFloat is the exception that alters its argument.
 */
#include "game/shell/Utilities.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <locale>
#include <thread>

#include "engine/platform/Files.h"
#include "engine/platform/Log.h"
#include "engine/platform/Md5.h"
#include "engine/ui/TextLayout.h"

namespace tessaly {

namespace {

// Decodes UTF-8 into code points; a broken byte reads as itself.
std::vector<char32_t> CodePoints(const std::string& text, std::vector<size_t>* starts = nullptr) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A byte
        // that fits no pattern counts as one character.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the text is taken one byte at a time, which keeps the
        // loop below inside the string.
        if (i + len > text.size()) len = 1;
        // The mask drops the length bits and each further byte adds six: for C3 A9, 0xC3 & 0x1F is
        // 3, and 3 << 6 | 0x29 gives U+00E9.
        char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (starts) starts->push_back(i);
        out.push_back(cp);
        i += len;
    }
    // The end offset is added too, so `starts` has one entry more than there are characters and
    // starts[n] is a valid cut even when n is the full count.
    if (starts) starts->push_back(text.size());
    return out;
}

bool IsNumericCodePoint(char32_t c) {
    // Decimal digit blocks (each starts at its zero).
    static const char32_t digitZeros[] = {0x30,   0x660,  0x6F0,  0x7C0,  0x966,  0x9E6,  0xA66,  0xAE6,
                                          0xB66,  0xBE6,  0xC66,  0xCE6,  0xD66,  0xDE6,  0xE50,  0xED0,
                                          0xF20,  0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80,
                                          0x1A90, 0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900,
                                          0xA9D0, 0xAA50, 0xABF0, 0xFF10};
    for (char32_t zero : digitZeros)
        if (c >= zero && c <= zero + 9) return true;
    // Other numbers: superscripts, fractions, Roman numerals, circled and ideographic numbers.
    struct Range { char32_t from, to; };
    static const Range others[] = {{0xB2, 0xB3},     {0xB9, 0xB9},     {0xBC, 0xBE},     {0x9F4, 0x9F9},
                                   {0xBF0, 0xBF2},   {0xF2A, 0xF33},   {0x1369, 0x137C}, {0x16EE, 0x16F0},
                                   {0x2070, 0x2070}, {0x2074, 0x2079}, {0x2080, 0x2089}, {0x2150, 0x2182},
                                   {0x2185, 0x2189}, {0x2460, 0x249B}, {0x24EA, 0x24FF}, {0x2776, 0x2793},
                                   {0x3007, 0x3007}, {0x3021, 0x3029}, {0x3038, 0x303A}, {0x3192, 0x3195},
                                   {0x3220, 0x3229}, {0x3248, 0x324F}, {0x3251, 0x325F}, {0x3280, 0x3289},
                                   {0x32B1, 0x32BF}};
    // Both ends are included, so a single number is written with equal ends.
    for (auto r : others)
        if (c >= r.from && c <= r.to) return true;
    return false;
}

// The number punctuation of the process's locale (the global C++ locale: the classic "C" one
// unless the app installs another), as UTF-8 so that separators such as U+066C survive. A locale
// that gives none falls back to "," and ".", which is also what the "C" locale gives.
struct Punctuation {
    std::string group;
    std::string decimal;
};
Punctuation ProcessPunctuation() {
    const auto& facet = std::use_facet<std::numpunct<wchar_t>>(std::locale());
    auto text = [](wchar_t c, const char* fallback) {
        return c == 0 ? std::string(fallback) : engine::EncodeUtf8(std::u32string(1, static_cast<char32_t>(c)));
    };
    return {text(facet.thousands_sep(), ","), text(facet.decimal_point(), ".")};
}

// `value` with the locale's group separator every three digits ("#,##0").
std::string Grouped(long long value) {
    bool negative = value < 0;
    // Work on the magnitude as unsigned so the most negative value has one too.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    std::string digits = std::to_string(magnitude);
    const std::string separator = ProcessPunctuation().group;
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: 1234567 gets separators before the 2 and the 5, where 6
        // and 3 remain. The i > 0 test keeps 123456 from starting with one. The group size is
        // fixed at three, whatever grouping the locale defines.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

// `value` with at most `decimals` fraction digits, halves away from zero, no trailing zeros, and
// the locale's decimal point.
std::string Decimal(double value, int decimals) {
    double scale = std::pow(10.0, decimals);
    // Works on a scaled integer: 1.23 with two decimals becomes 123, split by 100 into "1" and
    // "23". The scaled value must fit in a long long, which is not checked here;
    // SummarizeTheNumber divides by at least 1000 first and stays well inside.
    double scaled = std::round(value * scale);
    long long whole = static_cast<long long>(scaled);
    bool negative = whole < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(whole) : whole;
    unsigned long long unit = static_cast<unsigned long long>(scale);
    std::string text = std::to_string(magnitude / unit);
    std::string fraction = decimals > 0 ? std::to_string(magnitude % unit) : "";
    // Restores the zeros a plain number loses: 1.05 leaves a remainder of 5, which must become
    // "05" or the text would read 1.5.
    fraction.insert(0, decimals - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += ProcessPunctuation().decimal + fraction;
    return negative ? "-" + text : text;
}

} // namespace

std::string Utilities::Fulfill(const std::string& message, const std::vector<std::string>& values) {
    std::string out = message;
    // One pass per value, each over the result of the one before: "$0 of $1" with "3" and "10"
    // becomes "3 of $1", then "3 of 10". A placeholder that arrives inside an earlier value is
    // therefore filled by its own later pass.
    for (size_t i = 0; i < values.size(); ++i) {
        std::string placeholder = "$" + std::to_string(i);
        std::string result;
        size_t pos = 0;
        // The search runs on `out` while the text is built in `result`, so a value containing its
        // own placeholder is not replaced again and the loop ends.
        for (size_t hit; (hit = out.find(placeholder, pos)) != std::string::npos; pos = hit + placeholder.size())
            result.append(out, pos, hit - pos).append(values[i]);
        result.append(out, pos, std::string::npos);
        out = std::move(result);
    }
    return out;
}

std::string Utilities::Fulfill(const std::string& message, const std::string& value) {
    return Fulfill(message, std::vector<std::string>{value});
}

std::string Utilities::getFormattedNumber(int number) { return Grouped(number); }

long long Utilities::MaxThreeSignificantDigits(long long x) {
    // Negative numbers leave here too, unchanged.
    if (x < 1000) return x;
    // The integer part of log10(x), counted exactly rather than through floating point.
    int d = 0;
    for (long long v = x; v >= 10; v /= 10) ++d;
    long long p = 1;
    // With d + 1 digits, p is 10^(d-2): for 123456, d is 5 and p is 1000, so the remainder 456 is
    // cut off. The number is truncated, not rounded.
    for (int i = 0; i < d - 2; ++i) p *= 10;
    return x - (x % p);
}

std::string Utilities::SummarizeTheNumber(long long number) {
    // Truncating before the unit is chosen keeps a number from rounding up into the next one:
    // 999999 becomes 999000 and reads "999K", not "1000K". Millions are the largest unit, so
    // 1234567890 reads "1230M". Negative numbers reach the last line and are written in full.
    long long n = MaxThreeSignificantDigits(number);
    if (n >= 100000000) return Decimal(n / 1000000.0, 1) + "M";
    if (n >= 1000000) return Decimal(n / 1000000.0, 2) + "M";
    if (n >= 100000) return Decimal(n / 1000.0, 0) + "K";
    if (n >= 1000) return Decimal(n / 1000.0, 2) + "K";
    return Grouped(n);
}

std::string Utilities::SummarizeTheText(const std::string& text, int length) {
    std::vector<size_t> starts;
    auto chars = CodePoints(text, &starts);
    long long count = static_cast<long long>(chars.size());
    // The second test also protects starts[7], which exists from seven characters up, however
    // small `length` is. The count is signed so that a negative `length` compares correctly.
    if (count < length || count < 7) return text;
    return text.substr(0, starts[7]) + "...";
}

bool Utilities::IsNumeric(const std::string& value) {
    // Judged by character, since a Persian digit takes two bytes in UTF-8.
    auto chars = CodePoints(value);
    return std::all_of(chars.begin(), chars.end(), IsNumericCodePoint);
}

int Utilities::Numbers::ParseNumber(const std::string& text) {
    // Leading and trailing white space and a leading sign are allowed; nothing else.
    size_t begin = text.find_first_not_of(" \t\n\r\f\v");
    size_t end = text.find_last_not_of(" \t\n\r\f\v");
    std::string core = begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
    bool ok = !core.empty();
    size_t digitsFrom = (!core.empty() && (core[0] == '+' || core[0] == '-')) ? 1 : 0;
    // Rejects an empty text as well as a lone sign.
    if (digitsFrom == core.size()) ok = false;
    // Checked by hand because strtoll stops quietly at the first foreign character and would read
    // "12a" as 12.
    for (size_t i = digitsFrom; ok && i < core.size(); ++i)
        if (core[i] < '0' || core[i] > '9') ok = false;
    long long value = 0;
    if (ok) {
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // reject a good number.
        errno = 0;
        value = std::strtoll(core.c_str(), nullptr, 10);
        // Parsed in 64 bits, then narrowed: "2147483648" reads without error but is one past the
        // 32-bit maximum and gives 0.
        if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) ok = false;
    }
    if (!ok) {
        std::cerr << "ParseNumber: \"" << text << "\" is not a 32-bit integer\n";
        return 0;
    }
    return static_cast<int>(value);
}

bool Utilities::IsFileExist(const std::optional<std::string>& file) {
    return file.has_value() && engine::Files::Exists(*file);
}

std::optional<Bytes> Utilities::ReadFileBytes(const std::string& filePath) {
    if (!engine::Files::Exists(filePath)) return std::nullopt;
    auto text = engine::Files::ReadAll(filePath);
    if (!text) {
        engine::Log::Error("catch " + filePath + " could not be read");
        return std::nullopt;
    }
    return Bytes(text->begin(), text->end());
}

bool Utilities::WriteFileBytes(const std::string& filePath, const std::string& name, const Bytes& bytes) {
    try {
        if (!engine::Files::CreateDirectories(filePath)) return false;
        // The two parts are joined as they stand, so `filePath` must end in a separator or `name`
        // begin with one. The same holds for `folder` in the overload below.
        return engine::Files::WriteAll(filePath + name,
                                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("WriteFileBytes: ") + e.what());
        return false;
    }
}

bool Utilities::WriteFileBytes(const std::string& mainPath, const std::string& folder, const std::string& name,
                               const Bytes& bytes) {
    return WriteFileBytes(mainPath + "/" + folder, name, bytes);
}

std::optional<Bytes> Utilities::GetMd5Hash(const std::optional<Bytes>& cachedBytesh) {
    // Fails just for absent bytes; an empty but present array is digested like any other.
    if (!cachedBytesh) {
        engine::Log::Error("GetMd5Hash: no bytes to digest");
        return std::nullopt;
    }
    auto digest = engine::Md5::Of(
        std::string_view(reinterpret_cast<const char*>(cachedBytesh->data()), cachedBytesh->size()));
    return Bytes(digest.begin(), digest.end());
}

std::optional<Bytes> Utilities::GetMd5Hash(const std::string& file) { return GetMd5Hash(ReadFileBytes(file)); }

std::vector<float> Utilities::ConvertByteToFloat(Bytes& array) {
    std::vector<float> out(array.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        std::uint8_t* group = array.data() + 4 * i;
        // Turns each big-endian group into the machine's order in place: 3F 80 00 00 becomes 00 00
        // 80 3F, which reads as 1.0. Because the array keeps the new order, a second call on it
        // gives different values.
        if constexpr (std::endian::native == std::endian::little) std::reverse(group, group + 4);
        // Copied rather than read through a float pointer, which would break the aliasing rules.
        std::memcpy(&out[i], group, 4);
    }
    return out;
}

bool Utilities::sleep(int milliseconds) {
    try {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return false;
    } catch (...) {
        return true;
    }
}

long long Utilities::GetTimeInMillis(std::chrono::sys_time<std::chrono::milliseconds> time) {
    using namespace std::chrono;
    // floor, unlike a cast, rounds down for times before 1970 too, so the time of day is not
    // negative.
    auto day = floor<days>(time);
    year_month_day date{day};
    hh_mm_ss<milliseconds> clock{time - day};
    // The day of the month is the largest unit, and the clock is that of sys_time, with no time
    // zone applied: the 2nd at 01:02:03.004 gives 172800000 + 3723004 = 176523004. The value drops
    // when a new month starts, so differences hold within one month. The LL factors are needed
    // because 31 days exceed 32 bits.
    return clock.subseconds().count() + 1000LL * clock.seconds().count() + 60000LL * clock.minutes().count() +
           3600000LL * clock.hours().count() + 86400000LL * static_cast<unsigned>(date.day());
}

int Utilities::GetKeyboardSize() { return 0; }

} // namespace tessaly
