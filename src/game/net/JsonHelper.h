#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/net/JsonFields.h"

namespace tessaly {

// A read that fails (text that is not JSON, a member of the wrong type, bad Base64).
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compact JSON text of the game's records and back.
//
// Which calls throw: GetObject, GetList and GetSet from bytes, GetList from text, and
// DecodeBase64 throw JsonError on unreadable input; every other call logs and yields null.
//
// Writing leaves out members at their default (0, false, null); an empty string or list is written.
// Floats are written in the shortest form that reads back to the same float, always with a
// fractional part (83.0). Reading matches member names exactly, then without regard to case, and
// ignores members the record does not declare.
class JsonHelper {
public:
    // Compact JSON of data; null (and a log line) when it cannot be written.
    template <class T>
    static std::optional<std::string> GetString(const T& data);

    // A T read from text; null for null or empty text, and for text that does not read as a T
    // (logged with the text, credentials masked).
    template <class T>
    static std::optional<T> GetObject(const std::optional<std::string>& data);
    // A T read from UTF-8 bytes; null for no bytes, the JSON null, or JSON of another kind (an array
    // where an object belongs). Unreadable text throws JsonError.
    template <class T>
    static std::optional<T> GetObject(const Bytes* data);

    // A list of T from a JSON array; null for null or empty text. Unreadable text throws JsonError.
    template <class T>
    static std::optional<std::vector<T>> GetList(const std::optional<std::string>& data);
    template <class T>
    static std::optional<std::vector<T>> GetList(const Bytes* data);

    // A set of T; like GetObject of a set (logs and yields null on unreadable text).
    template <class T>
    static std::optional<std::set<T>> GetSet(const std::optional<std::string>& data);
    // A set of T from UTF-8 bytes; unreadable text throws JsonError.
    template <class T>
    static std::optional<std::set<T>> GetSet(const Bytes* data);

    // An int32 array; like GetObject of an int array.
    static std::optional<std::vector<std::int32_t>> GetArr(const std::optional<std::string>& data);

    // Standard Base64 (RFC 4648 alphabet, "=" fill).
    static std::string EncodeBase64(const Bytes& bytes);
    // Throws JsonError on text that is not Base64.
    static Bytes DecodeBase64(std::string_view text);

    // Numbers from outside, checked before they are converted: a whole number from low to high (an
    // integer, or a number whose fraction is zero, 83.0), and a number that a float holds (it
    // rounds to a finite float). Null for any other value, a number out of range included.
    static std::optional<long long> WholeNumber(const nlohmann::json& value, long long low, long long high);
    static std::optional<float> SingleNumber(const nlohmann::json& value);

    // Log line helpers (credentials masked).
    static void LogWriteError(const std::string& error);
    static void LogReadError(const std::string& error, std::string_view text);
};

namespace json_detail {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsSet : std::false_type {};
template <class T, class C, class A> struct IsSet<std::set<T, C, A>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class V, class C, class A> struct IsMap<std::map<std::string, V, C, A>> : std::true_type {};
template <class T> struct IsOrderedMap : std::false_type {};
template <class V> struct IsOrderedMap<std::vector<std::pair<std::string, V>>> : std::true_type {};

template <class T>
constexpr bool IsInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// The member is left out when it holds its type's default.
template <class T>
bool IsDefault(const T& value) {
    if constexpr (std::is_same_v<T, bool>) return !value;
    else if constexpr (IsInteger<T> || std::is_floating_point_v<T>) return value == 0;
    else if constexpr (IsOptional<T>::value) return !value.has_value();
    else return false;
}

void WriteString(std::string& out, std::string_view text);   // throws on text that is not UTF-8
void WriteFloat(std::string& out, double value, bool single);  // throws on NaN and infinity

template <class T>
void Write(std::string& out, const T& value);

template <class R>
void WriteRecord(std::string& out, const R& record) {
    out += '{';
    bool first = true;
    std::apply([&](const auto&... field) {
        auto one = [&](const auto& f) {
            const auto& member = record.*(f.member);
            if (IsDefault(member)) return;
            if (!first) out += ',';
            first = false;
            WriteString(out, f.name);
            out += ':';
            Write(out, member);
        };
        (one(field), ...);
    }, R::Members());
    out += '}';
}

template <class T>
void Write(std::string& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (IsInteger<T>) {
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof buf, value);
        out.append(buf, res.ptr);
    } else if constexpr (std::is_floating_point_v<T>) {
        WriteFloat(out, static_cast<double>(value), std::is_same_v<T, float>);
    } else if constexpr (std::is_same_v<T, std::string>) {
        WriteString(out, value);
    } else if constexpr (IsOptional<T>::value) {
        if (value) Write(out, *value);
        else out += "null";
    } else if constexpr (std::is_same_v<T, Bytes>) {
        WriteString(out, JsonHelper::EncodeBase64(value));
    } else if constexpr (IsMap<T>::value || IsOrderedMap<T>::value) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value) {
            if (!first) out += ',';
            first = false;
            WriteString(out, key);
            out += ':';
            Write(out, item);
        }
        out += '}';
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ',';
            first = false;
            Write(out, item);
        }
        out += ']';
    } else if constexpr (JsonRecord<T>) {
        WriteRecord(out, value);
    } else {
        static_assert(sizeof(T) == 0, "JsonHelper cannot write this type");
    }
}

// The value a read starts from: every member at its default. A record whose default constructor
// fills in more (the request envelope) offers Empty() for this.
template <class T>
T MakeDefault() {
    if constexpr (requires { T::Empty(); }) return T::Empty();
    else return T{};
}

// Reading. Every function throws JsonError on a value of the wrong kind.
[[noreturn]] void Fail(const std::string& what, const nlohmann::json& value);
const nlohmann::json* FindMember(const nlohmann::json& object, const char* name);

template <class T>
void Read(const nlohmann::json& j, T& out);

template <class T>
void ReadInteger(const nlohmann::json& j, T& out) {
    if (j.is_number_integer()) {
        if (j.is_number_unsigned()) {
            auto v = j.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) Fail("integer out of range", j);
            out = static_cast<T>(v);
        } else {
            auto v = j.get<std::int64_t>();
            if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                Fail("integer out of range", j);
            }
            out = static_cast<T>(v);
        }
    } else if (j.is_number_float()) {
        // 83.0 where an integer is declared: taken when it is a whole number in range.
        double v = j.get<double>();
        if (!(std::trunc(v) == v) || v < static_cast<double>(std::numeric_limits<T>::min()) ||
            v >= -static_cast<double>(std::numeric_limits<T>::min())) {
            Fail("expected an integer", j);
        }
        out = static_cast<T>(v);
    } else {
        Fail("expected an integer", j);
    }
}

template <class R>
void ReadRecord(const nlohmann::json& j, R& out) {
    if (!j.is_object()) Fail("expected an object", j);
    std::apply([&](const auto&... field) {
        auto one = [&](const auto& f) {
            if (const nlohmann::json* m = FindMember(j, f.name)) {
                try {
                    Read(*m, out.*(f.member));
                } catch (const JsonError& e) {
                    throw JsonError(std::string(f.name) + ": " + e.what());
                }
            }
        };
        (one(field), ...);
    }, R::Members());
}

template <class T>
void Read(const nlohmann::json& j, T& out) {
    if (j.is_null()) {
        out = MakeDefault<T>();   // a null member reads as the default
        return;
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) Fail("expected true or false", j);
        out = j.get<bool>();
    } else if constexpr (IsInteger<T>) {
        ReadInteger(j, out);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) Fail("expected a number", j);
        // A number beyond the member's range would read as infinity, which cannot be written again
        // (and converting it to a float is undefined).
        if constexpr (std::is_same_v<T, float>) {
            const std::optional<float> value = JsonHelper::SingleNumber(j);
            if (!value) Fail("number out of range", j);
            out = *value;
        } else {
            const double value = j.get<double>();
            if (!std::isfinite(value)) Fail("number out of range", j);
            out = static_cast<T>(value);
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) Fail("expected a string", j);
        out = j.get<std::string>();
    } else if constexpr (IsOptional<T>::value) {
        out.emplace(MakeDefault<typename T::value_type>());
        Read(j, *out);
    } else if constexpr (std::is_same_v<T, Bytes>) {
        if (!j.is_string()) Fail("expected a Base64 string", j);
        out = JsonHelper::DecodeBase64(j.get_ref<const std::string&>());
    } else if constexpr (IsMap<T>::value || IsOrderedMap<T>::value) {
        if (!j.is_object()) Fail("expected an object", j);
        out.clear();
        for (auto it = j.begin(); it != j.end(); ++it) {
            auto item = MakeDefault<typename T::value_type::second_type>();
            Read(it.value(), item);
            if constexpr (IsMap<T>::value) out[it.key()] = std::move(item);
            else out.emplace_back(it.key(), std::move(item));
        }
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
        if (!j.is_array()) Fail("expected an array", j);
        out.clear();
        for (const auto& element : j) {
            auto item = MakeDefault<typename T::value_type>();
            Read(element, item);
            if constexpr (IsSet<T>::value) out.insert(std::move(item));
            else out.push_back(std::move(item));
        }
    } else if constexpr (JsonRecord<T>) {
        ReadRecord(j, out);
    } else {
        static_assert(sizeof(T) == 0, "JsonHelper cannot read this type");
    }
}

// Parses UTF-8 text; throws JsonError when it is not JSON.
nlohmann::json Parse(std::string_view text);

// True when the JSON value has the kind T is written as (object, array, string, ...).
template <class T>
bool HasKindOf(const nlohmann::json& j) {
    if constexpr (IsOptional<T>::value) return HasKindOf<typename T::value_type>(j);
    else if constexpr (std::is_same_v<T, bool>) return j.is_boolean();
    else if constexpr (IsInteger<T> || std::is_floating_point_v<T>) return j.is_number();
    else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) return j.is_string();
    else if constexpr (IsMap<T>::value || IsOrderedMap<T>::value || JsonRecord<T>) return j.is_object();
    else return j.is_array();
}

// Reads text as a T: null for the JSON null; throws JsonError otherwise on failure.
template <class T>
std::optional<T> ReadText(std::string_view text) {
    nlohmann::json j = Parse(text);
    if (j.is_null()) return std::nullopt;
    T value = MakeDefault<T>();
    Read(j, value);
    return value;
}

inline bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

inline std::string_view AsText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <class T>
std::optional<T> ReadLogged(const std::optional<std::string>& data) {
    if (!data || data->empty()) return std::nullopt;
    try {
        return ReadText<T>(*data);
    } catch (const std::exception& e) {
        JsonHelper::LogReadError(e.what(), *data);
        return std::nullopt;
    }
}

template <class T>
std::optional<T> ReadThrowing(const std::optional<std::string>& data) {
    if (!data || IsBlank(*data)) return std::nullopt;
    return ReadText<T>(*data);
}

template <class T>
std::optional<T> ReadThrowing(const Bytes* data) {
    if (!data || IsBlank(AsText(*data))) return std::nullopt;
    return ReadText<T>(AsText(*data));
}

} // namespace json_detail

template <class T>
std::optional<std::string> JsonHelper::GetString(const T& data) {
    try {
        std::string out;
        json_detail::Write(out, data);
        return out;
    } catch (const std::exception& e) {
        LogWriteError(e.what());
        return std::nullopt;
    }
}

template <class T>
std::optional<T> JsonHelper::GetObject(const std::optional<std::string>& data) {
    return json_detail::ReadLogged<T>(data);
}

template <class T>
std::optional<T> JsonHelper::GetObject(const Bytes* data) {
    if (!data || json_detail::IsBlank(json_detail::AsText(*data))) return std::nullopt;
    nlohmann::json j = json_detail::Parse(json_detail::AsText(*data));
    if (j.is_null() || !json_detail::HasKindOf<T>(j)) return std::nullopt;
    T value = json_detail::MakeDefault<T>();
    json_detail::Read(j, value);
    return value;
}

template <class T>
std::optional<std::vector<T>> JsonHelper::GetList(const std::optional<std::string>& data) {
    return json_detail::ReadThrowing<std::vector<T>>(data);
}

template <class T>
std::optional<std::vector<T>> JsonHelper::GetList(const Bytes* data) {
    return json_detail::ReadThrowing<std::vector<T>>(data);
}

template <class T>
std::optional<std::set<T>> JsonHelper::GetSet(const std::optional<std::string>& data) {
    return json_detail::ReadLogged<std::set<T>>(data);
}

template <class T>
std::optional<std::set<T>> JsonHelper::GetSet(const Bytes* data) {
    return json_detail::ReadThrowing<std::set<T>>(data);
}

} // namespace tessaly
