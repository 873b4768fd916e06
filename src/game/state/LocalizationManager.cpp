#include "game/state/LocalizationManager.h"

#include <charconv>
#include <cstdlib>

namespace tessaly {

namespace {
const char* const PERSIAN_DIGITS[10] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};

// Splits UTF-8 text into its characters (code points); a broken byte stands for itself.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + len > text.size()) len = 1;
        out.push_back(text.substr(i, len));
        i += len;
    }
    return out;
}
} // namespace

void LocalizationManager::LoadLocalizedText(const std::string& language) {
    _localizedText.emplace();
    auto& table = *_localizedText;
    if (language == "EN") {
        for (int d = 0; d < 10; ++d) table[std::to_string(d)] = std::to_string(d);
        for (const auto& e : Texts()) table[e.key] = e.english;
        _font = FONT_EN;
        _fontNumber = FONT_EN;
    } else if (language == "FA") {
        for (int d = 0; d < 10; ++d) table[std::to_string(d)] = PERSIAN_DIGITS[d];
        for (const auto& e : Texts()) table[e.key] = e.persian;
        _font = FONT_FA;
        _fontNumber = FONT_FA_NUMBER;
    }
    _isReady = true;
}

const std::string* LocalizationManager::Find(const std::string& key) {
    if (!_localizedText) return nullptr;
    auto it = _localizedText->find(key);
    return it == _localizedText->end() ? nullptr : &it->second;
}

std::string LocalizationManager::GetLocalizedValue(const std::string& key) {
    const std::string* text = Find(key);
    return text ? *text : MissingTextString;
}

std::string LocalizationManager::GetLocalizedFloadValue(const std::string& key) {
    const std::string* text = Find(key);
    return text ? *text : std::string(".");
}

std::string LocalizationManager::GetLocalizedNumber(const std::string& number) {
    std::string out;
    for (const auto& ch : Characters(number)) out += GetLocalizedValue(ch);
    return out;
}

std::string LocalizationManager::GetLocalizedNumber(int number) { return GetLocalizedNumber(std::to_string(number)); }

std::string LocalizationManager::GetLocalizedNumber(float number) {
    // The shortest text that reads back as `number`, never with an exponent: 100000 is "100000",
    // not "1e+05". The longest float written so (the smallest subnormal) takes 48 characters.
    char buffer[128];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    std::string out;
    for (const auto& ch : Characters(text)) out += GetLocalizedFloadValue(ch);
    return out;
}

std::string LocalizationManager::GetLocalizedSignedNumber(int number) {
    std::string sign = number > 0 ? "+" : number < 0 ? "-" : "";
    // The magnitude in 64 bits, so the most negative int has one too.
    long long magnitude = std::llabs(static_cast<long long>(number));
    return sign + GetLocalizedNumber(std::to_string(magnitude));
}

void LocalizationManager::LoadLocalizedNumbers(const std::vector<std::string>& numbers) {
    if (!_localizedText) _localizedText.emplace();
    for (size_t i = 0; i < numbers.size(); ++i) (*_localizedText)[std::to_string(i)] = numbers[i];
}

} // namespace tessaly
