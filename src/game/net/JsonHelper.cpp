#include "game/net/JsonHelper.h"

#include <algorithm>
#include <cctype>

#include "engine/platform/Base64.h"
#include "engine/platform/Log.h"

namespace tessaly {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string JsonHelper::EncodeBase64(const Bytes& bytes) {
    return engine::Base64::Encode(bytes.data(), bytes.size());
}

Bytes JsonHelper::DecodeBase64(std::string_view text) {
    std::optional<std::string> decoded = engine::Base64::Decode(text);
    if (!decoded) throw JsonError("not Base64 text");
    return Bytes(decoded->begin(), decoded->end());
}

std::optional<std::vector<std::int32_t>> JsonHelper::GetArr(const std::optional<std::string>& data) {
    return json_detail::ReadLogged<std::vector<std::int32_t>>(data);
}

std::optional<long long> JsonHelper::WholeNumber(const nlohmann::json& value, long long low, long long high) {
    if (low > high) return std::nullopt;
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (high < 0 || v > static_cast<std::uint64_t>(high)) return std::nullopt;
        const auto n = static_cast<long long>(v);
        return n >= low ? std::optional(n) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<long long>();
        return n >= low && n <= high ? std::optional(n) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Compared as doubles first, so that nothing outside the range is ever converted (the upper
        // bound is exclusive: high + 1 rounds to a power of two where high itself may not).
        if (!(d >= static_cast<double>(low) && d < static_cast<double>(high) + 1.0) || std::trunc(d) != d)
            return std::nullopt;
        const auto n = static_cast<long long>(d);
        return n >= low && n <= high ? std::optional(n) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<float> JsonHelper::SingleNumber(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    const double d = value.get<double>();
    // Halfway between the largest float and the next power of two: anything below rounds to a
    // finite float (so the largest float, written in its shortest form, reads back).
    constexpr double kLimit = 0x1.ffffffp127;
    if (!(std::fabs(d) < kLimit)) return std::nullopt;
    return static_cast<float>(d);
}

void JsonHelper::LogWriteError(const std::string& error) {
    engine::Log::Error(engine::Log::MaskCredentials(error));
}

void JsonHelper::LogReadError(const std::string& error, std::string_view text) {
    engine::Log::Error(engine::Log::MaskCredentials(error + "\nJSON : " + std::string(text)));
}

namespace json_detail {

void WriteString(std::string& out, std::string_view text) {
    try {
        out += nlohmann::json(std::string(text)).dump();
    } catch (const nlohmann::json::exception& e) {
        // Without the byte the message shows ("...: 0xFF"): it may belong to a credential.
        std::string message = e.what();
        message.erase(std::min(message.size(), message.find(": 0x")));
        throw JsonError(message);
    }
}

void WriteFloat(std::string& out, double value, bool single) {
    if (!std::isfinite(value)) throw JsonError("a float that is not a finite number cannot be written");
    char buf[40];
    std::to_chars_result res = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value))
                                      : std::to_chars(buf, buf + sizeof buf, value);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    std::size_t exponent = text.find('e');
    if (text.find('.') != std::string_view::npos) {
        out += text;
    } else if (exponent == std::string_view::npos) {
        out += text;
        out += ".0";
    } else {
        out += text.substr(0, exponent);
        out += ".0";
        out += text.substr(exponent);
    }
}

void Fail(const std::string& what, const nlohmann::json& value) {
    throw JsonError(what + ", found " + value.type_name());
}

const nlohmann::json* FindMember(const nlohmann::json& object, const char* name) {
    auto exact = object.find(name);
    if (exact != object.end()) return &*exact;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (SameIgnoringCase(it.key(), name)) return &it.value();
    }
    return nullptr;
}

nlohmann::json Parse(std::string_view text) {
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        // The parser quotes the text around the fault ("last read: '...'", "parsing '...'"): that
        // piece could be part of a credential with nothing around it to tell the mask so. The
        // message keeps the position; the text itself is logged whole, and masked, by the caller.
        std::string message = e.what();
        for (std::string_view quote : {"; last read: '", " parsing '"}) {
            const std::size_t at = message.find(quote);
            if (at != std::string::npos) message.erase(at);
        }
        throw JsonError(message);
    }
}

} // namespace json_detail
} // namespace tessaly
