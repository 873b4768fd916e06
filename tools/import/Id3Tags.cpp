#include "tools/import/Id3Tags.h"


#include <cstdint>
#include <string_view>

namespace tessaly::songs {

namespace {

std::uint8_t Byte(const std::string& s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

std::uint32_t SyncSafe(const std::string& s, std::size_t i) {
    return (std::uint32_t{Byte(s, i)} & 0x7f) << 21 | (std::uint32_t{Byte(s, i + 1)} & 0x7f) << 14 |
           (std::uint32_t{Byte(s, i + 2)} & 0x7f) << 7 | (std::uint32_t{Byte(s, i + 3)} & 0x7f);
}

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

std::string Latin1(const std::string& s) {
    std::string out;
    for (char ch : s) {
        if (ch == '\0') break;
        AppendUtf8(out, static_cast<std::uint8_t>(ch));
    }
    return out;
}

std::string Utf16(const std::string& s, bool bigEndian) {
    std::string out;
    std::size_t i = 0;
    if (s.size() >= 2 && Byte(s, 0) == 0xff && Byte(s, 1) == 0xfe) bigEndian = false, i = 2;
    else if (s.size() >= 2 && Byte(s, 0) == 0xfe && Byte(s, 1) == 0xff) bigEndian = true, i = 2;
    auto unit = [&](std::size_t at) -> std::uint32_t {
        return bigEndian ? (std::uint32_t{Byte(s, at)} << 8 | Byte(s, at + 1)) : (std::uint32_t{Byte(s, at + 1)} << 8 | Byte(s, at));
    };
    for (; i + 1 < s.size(); i += 2) {
        std::uint32_t c = unit(i);
        if (c == 0) break;
        if (c >= 0xd800 && c < 0xdc00 && i + 3 < s.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xdc00 && low < 0xe000) {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

// A text frame's content: its encoding byte, then the text.
std::string FrameText(const std::string& body) {
    if (body.empty()) return {};
    const std::string text = body.substr(1);
    switch (Byte(body, 0)) {
    case 0: return Latin1(text);
    case 1: return Utf16(text, false);
    case 2: return Utf16(text, true);
    case 3: return text.substr(0, text.find('\0'));
    default: return {};
    }
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && s[start] == ' ') ++start;
    return s.substr(start);
}

} // namespace

std::string CleanUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        std::uint32_t code = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
        bool ok = n > 0 && i + n <= text.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            ok = (b >> 6) == 2;
            code = code << 6 | (b & 0x3f);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either.
        static constexpr std::uint32_t LEAST[5] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && code >= LEAST[n] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (ok) {
            out.append(text, i, n);
            i += n;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

std::string ShownText(const std::string& text, std::size_t maxCharacters) {
    const std::string clean = CleanUtf8(text);
    std::string out;
    std::size_t characters = 0;
    auto space = [&] {
        if (!out.empty() && out.back() != ' ') {
            out += ' ';
            ++characters;
        }
    };
    for (std::size_t i = 0; i < clean.size() && characters <= maxCharacters;) {
        const auto c = static_cast<unsigned char>(clean[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        const std::string_view character(clean.data() + i, n);
        i += n;
        // Tabs, line breaks (also U+0085, U+2028 and U+2029) and spaces part words: one space.
        const bool parts = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
                           character == "\xc2\x85" || character == "\xe2\x80\xa8" || character == "\xe2\x80\xa9";
        // Every other control goes: C0, DEL and C1 (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F).
        const bool control = c < 0x20 || c == 0x7f || (n == 2 && c == 0xc2 && static_cast<unsigned char>(character[1]) < 0xa0);
        if (parts) space();
        else if (!control) {
            out += character;
            ++characters;
        }
    }
    // Cut after `maxCharacters` whole characters, and without a space at the end.
    std::size_t keep = 0, counted = 0;
    while (keep < out.size() && counted < maxCharacters) {
        const auto c = static_cast<unsigned char>(out[keep]);
        keep += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        ++counted;
    }
    out.resize(keep);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::size_t Id3v2Size(const std::string& bytes) {
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0) return 0;
    const bool footer = Byte(bytes, 5) & 0x10;
    return 10 + SyncSafe(bytes, 6) + (footer ? 10 : 0);
}

Id3Tags ReadId3Tags(const std::string& bytes) {
    Id3Tags tags;
    const std::size_t size = Id3v2Size(bytes);
    if (size > 0) {
        const int version = Byte(bytes, 3);
        const std::size_t end = std::min(bytes.size(), size);
        const std::size_t idLength = version == 2 ? 3 : 4;
        const std::size_t headerLength = version == 2 ? 6 : 10;
        std::size_t at = 10;
        if (version >= 3 && (Byte(bytes, 5) & 0x40) && at + 4 <= end)   // an extended header
            at += version == 4 ? SyncSafe(bytes, at) : (std::uint32_t{Byte(bytes, at)} << 24 | std::uint32_t{Byte(bytes, at + 1)} << 16 |
                                                         std::uint32_t{Byte(bytes, at + 2)} << 8 | Byte(bytes, at + 3)) + 4;
        while (at + headerLength <= end && bytes[at] != '\0') {
            const std::string id = bytes.substr(at, idLength);
            std::size_t length = 0;
            if (version == 2) length = std::size_t{Byte(bytes, at + 3)} << 16 | std::size_t{Byte(bytes, at + 4)} << 8 | Byte(bytes, at + 5);
            else if (version == 4) length = SyncSafe(bytes, at + 4);
            else length = std::size_t{Byte(bytes, at + 4)} << 24 | std::size_t{Byte(bytes, at + 5)} << 16 | std::size_t{Byte(bytes, at + 6)} << 8 | Byte(bytes, at + 7);
            at += headerLength;
            if (length > end - at) break;
            const std::string body = bytes.substr(at, length);
            if (id == "TIT2" || id == "TT2") tags.title = Trimmed(FrameText(body));
            if (id == "TPE1" || id == "TP1") tags.artist = Trimmed(FrameText(body));
            at += length;
        }
    }
    if ((tags.title.empty() || tags.artist.empty()) && bytes.size() >= 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0) {
        if (tags.title.empty()) tags.title = Trimmed(Latin1(bytes.substr(bytes.size() - 125, 30)));
        if (tags.artist.empty()) tags.artist = Trimmed(Latin1(bytes.substr(bytes.size() - 95, 30)));
    }
    tags.title = ShownText(tags.title, MAX_TITLE_CHARACTERS);
    tags.artist = ShownText(tags.artist, MAX_ARTIST_CHARACTERS);
    return tags;
}

} // namespace tessaly::songs
