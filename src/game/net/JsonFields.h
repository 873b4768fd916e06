#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessaly {

// One member of a record as it appears in JSON: its name and where it lives. A record lists its
// members once, in a static `Members()` function, and JsonHelper uses that list both to write and
// to read the record:
//
//   struct IpApiData {
//       std::optional<std::string> countryCode;
//       static constexpr auto Members() { return std::tuple{Field{"countryCode", &IpApiData::countryCode}}; }
//   };
//
// A record that extends another concatenates the base's list: std::tuple_cat(Base::Members(), ...).
template <class Owner, class Type>
struct Field {
    const char* name;
    Type Owner::*member;
};
template <class Owner, class Type>
Field(const char*, Type Owner::*) -> Field<Owner, Type>;

template <class T>
concept JsonRecord = requires { T::Members(); };

// Byte sequences travel as standard Base64 text.
using Bytes = std::vector<std::uint8_t>;

// A JSON object whose member order is kept (the order things were added).
template <class V>
using OrderedMap = std::vector<std::pair<std::string, V>>;

} // namespace tessaly
