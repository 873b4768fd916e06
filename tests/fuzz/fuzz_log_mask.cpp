// The log mask against a known secret. From the fuzz data it builds a text that is valid JSON up to
// a credential member (the name in any letter case, any of its characters possibly written as an
// escape, other members and containers around it), whose value holds the secret (a string with
// escapes in it, an object or array of such strings, or an unquoted token), followed by anything
// at all; the whole may be carried inside JSON strings one or two levels down, sit inside a log
// line, and be cut off anywhere. The secret is written with the letters Q, X and Z, which nothing
// else in the text holds: no character of it may survive the mask.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "engine/platform/Log.h"

namespace {

bool IsSecretLetter(char c) { return c == 'Q' || c == 'X' || c == 'Z'; }

// Fuzz text with the secret's letters taken out.
std::string Plain(std::string text) {
    for (char& c : text)
        if (IsSecretLetter(c)) c = 'a';
    return text;
}

std::string Quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Filler(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: return Quoted(Plain(in.ConsumeRandomLengthString(16)));
        case 1: return std::to_string(in.ConsumeIntegral<int>());
        case 2: return in.ConsumeBool() ? "true" : "null";
        case 3: return "[" + Quoted(Plain(in.ConsumeRandomLengthString(8))) + ",{}]";
        default: return "{" + Quoted(Plain(in.ConsumeRandomLengthString(8))) + ":0}";
    }
}

std::string Spaces(FuzzedDataProvider& in) {
    static const char* kinds[] = {"", " ", "\n  ", "\t", " \r\n "};
    return kinds[in.ConsumeIntegralInRange(0, 4)];
}

// "credential" with each letter in either case, or written as \u00XX.
std::string Name(FuzzedDataProvider& in) {
    static const char* hex = "0123456789abcdef";
    std::string name = "\"";
    for (char c : std::string("credential")) {
        if (in.ConsumeBool()) c = static_cast<char>(c - 'a' + 'A');
        if (in.ConsumeIntegralInRange(0, 3) == 0) {
            const bool upperHex = in.ConsumeBool();
            name += "\\u00";
            for (int shift : {4, 0}) {
                char h = hex[(c >> shift) & 15];
                if (upperHex && h >= 'a') h = static_cast<char>(h - 'a' + 'A');
                name += h;
            }
        } else {
            name += c;
        }
    }
    return name + "\"";
}

// A string holding the secret: its letters, with escapes between them.
std::string SecretString(FuzzedDataProvider& in) {
    static const char* pieces[] = {"Q", "X", "Z", "QXZ", "\\\"", "\\\\", "\\/", "\\n", "\\u0051", "\\u005a", " "};
    std::string text = "\"Q";
    const int count = in.ConsumeIntegralInRange(1, 12);
    for (int i = 0; i < count; ++i) text += pieces[in.ConsumeIntegralInRange(0, 10)];
    return text + "Z\"";
}

std::string SecretValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return SecretString(in);
        case 1: return "{" + Quoted("k") + ":" + SecretString(in) + "," + Quoted("n") + ":[" + SecretString(in) + "]}";
        case 2: return "[" + SecretString(in) + ",1,{" + Quoted("c") + ":" + SecretString(in) + "}]";
        default: return "QXZ" + std::string(in.ConsumeBool() ? "Q" : "");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tessaly::fuzz::Check;
    FuzzedDataProvider in(data, size);
    // Containers around the member, outermost first; the innermost is an object.
    std::string text, closing;
    const int depth = in.ConsumeIntegralInRange(0, 3);
    for (int level = 0; level <= depth; ++level) {
        const bool array = level < depth && in.ConsumeBool();
        text += array ? "[" : "{";
        closing.insert(closing.begin(), array ? ']' : '}');
        const int before = in.ConsumeIntegralInRange(0, 2);
        for (int i = 0; i < before; ++i) {
            if (!array) text += Quoted(Plain(in.ConsumeRandomLengthString(10))) + Spaces(in) + ":";
            text += Filler(in) + ",";
        }
        if (level < depth && !array) text += Quoted(Plain(in.ConsumeRandomLengthString(6))) + ":";
    }
    text += Spaces(in) + Name(in) + Spaces(in) + ":" + Spaces(in) + SecretValue(in);
    if (in.ConsumeBool()) text += closing;
    // Carried inside JSON strings.
    const int carried = in.ConsumeIntegralInRange(0, 2);
    for (int i = 0; i < carried; ++i) text = "{\"body\":" + Quoted(text) + "}";
    if (in.ConsumeBool()) text = "reply from 127.0.0.1: " + text;
    const std::size_t cut = in.ConsumeIntegralInRange<std::size_t>(0, text.size());
    const bool cutOff = in.ConsumeBool();
    // Whatever follows: garbage, more JSON, nothing.
    text += Plain(in.ConsumeRemainingBytesAsString());
    if (cutOff) text.resize(cut);

    const std::string masked = engine::Log::MaskCredentials(text);
    for (char c : masked) Check(!IsSecretLetter(c));
    Check(masked.size() <= text.size() * 4 + 16);
    return 0;
}
