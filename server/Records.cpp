#include "server/Records.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace tessaly::server {

namespace {

using nlohmann::json;

enum class Kind { Int32, Int64, Float, Bool, String, Base64, MetaData };

struct Member {
    const char* name;
    Kind kind;
};

const std::vector<Member> PRODUCT = {
    {"id", Kind::Int32},        {"name", Kind::String},     {"tier", Kind::Int32},     {"coins", Kind::Int32},
    {"price", Kind::Float},     {"sku", Kind::String},      {"marketPrice", Kind::String},
    {"discount", Kind::Int32},  {"category", Kind::String}, {"ticket", Kind::Int32},   {"consumable", Kind::Bool},
    {"isActive", Kind::Bool},
};

const std::vector<Member> ASSET = {
    {"name", Kind::String},      {"size", Kind::Int64},     {"md5", Kind::Base64}, {"blob", Kind::Base64},
    {"type", Kind::String},      {"base64", Kind::String},  {"metaData", Kind::MetaData},
    {"permission", Kind::String}, {"format", Kind::String}, {"price", Kind::Float}, {"owned", Kind::Bool},
};

const std::vector<Member> META_DATA = {
    {"name", Kind::String},     {"title", Kind::String},  {"currency", Kind::Int32}, {"valueCurrency", Kind::Int32},
    {"timearrive", Kind::Int32}, {"count", Kind::Int32},  {"speed", Kind::Int32},    {"countB", Kind::Int32},
    {"timeArriveB", Kind::Int32}, {"speedB", Kind::Int32}, {"UnLock", Kind::Bool},
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

template <class T>
bool FitsInteger(const json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        return n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max();
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        return std::trunc(d) == d && d >= static_cast<double>(std::numeric_limits<T>::min()) &&
               d < -static_cast<double>(std::numeric_limits<T>::min());
    }
    return false;
}

// Standard Base64 with "=" fill, as the game decodes it.
bool IsBase64(const std::string& text) {
    if (text.size() % 4 != 0) return false;
    std::size_t fill = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '=') {
            ++fill;
            continue;
        }
        if (fill || !(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')) return false;
    }
    return fill <= 2;
}

bool Reads(const json& object, const std::vector<Member>& members, std::string& why);

bool ReadsAs(const json& v, Kind kind, std::string& why) {
    if (v.is_null()) return true;   // the game reads null as the member's default
    switch (kind) {
    case Kind::Int32: return FitsInteger<std::int32_t>(v);
    case Kind::Int64: return FitsInteger<std::int64_t>(v);
    // The game reads a float member only when the number rounds to a finite float.
    case Kind::Float: return v.is_number() && std::fabs(v.get<double>()) < 0x1.ffffffp127;
    case Kind::Bool: return v.is_boolean();
    case Kind::String: return v.is_string();
    case Kind::Base64: return v.is_string() && IsBase64(v.get_ref<const std::string&>());
    case Kind::MetaData: return v.is_object() && Reads(v, META_DATA, why);
    }
    return false;
}

bool Reads(const json& object, const std::vector<Member>& members, std::string& why) {
    if (!object.is_object()) {
        why = "not a JSON object";
        return false;
    }
    for (const Member& m : members) {
        // The game takes the member of exactly this name, else one whose name differs only in case.
        std::vector<const json*> candidates;
        if (auto exact = object.find(m.name); exact != object.end()) {
            candidates.push_back(&*exact);
        } else {
            for (auto it = object.begin(); it != object.end(); ++it)
                if (SameIgnoringCase(it.key(), m.name)) candidates.push_back(&*it);
        }
        for (const json* v : candidates) {
            std::string inner;
            if (!ReadsAs(*v, m.kind, inner)) {
                why = std::string(m.name) + (inner.empty() ? "" : "." + inner);
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool ReadsAsProduct(const json& row, std::string& why) { return Reads(row, PRODUCT, why); }

bool ReadsAsAsset(const json& entry, std::string& why) { return Reads(entry, ASSET, why); }

} // namespace tessaly::server
