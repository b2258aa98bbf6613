// Writing typed values as JSON with the same field tables that read them
// (json_read.hpp): a record is an object with its fields in table order,
// every field written; an absent optional value is null; a list is an array;
// a map with integer keys is an object keyed by their decimal text; an
// enumeration is the text of its value.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "common/json_read.hpp"
#include "common/json_write.hpp"

namespace tarn::json {

// The texts of an enumeration's values, indexed by ordinal. Specialise with
//   static constexpr std::array<std::string_view, N> names{...};
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::names; };

// The text of an enumeration value. An ordinal outside the table (which no
// code of this system makes) gives the last text, the type's fall-back value.
template <NamedEnum E>
constexpr std::string_view enum_name(E value) {
  constexpr auto& names = EnumNames<E>::names;
  const auto ordinal = static_cast<std::size_t>(value);
  return ordinal < names.size() ? names[ordinal] : names.back();
}

// Specialise for a type whose JSON form no table describes, with
//   static void write(Writer& out, const T& value);
template <class T>
struct ValueWriter;

namespace detail {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
inline constexpr bool is_vector = false;
template <class T, class A>
inline constexpr bool is_vector<std::vector<T, A>> = true;

template <class T>
inline constexpr bool is_integer_map = false;
template <class Key, class T>
inline constexpr bool is_integer_map<std::unordered_map<Key, T>> = std::is_integral_v<Key>;

template <class T>
inline constexpr bool has_value_writer = requires(Writer& out, const T& value) { ValueWriter<T>::write(out, value); };

}  // namespace detail

template <class T>
void write(Writer& out, const T& value) {
  if constexpr (detail::has_value_writer<T>) {
    ValueWriter<T>::write(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out.boolean(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    out.integer(value);
  } else if constexpr (std::is_integral_v<T>) {
    out.unsigned_integer(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    out.floating(value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    out.string(value);
  } else if constexpr (NamedEnum<T>) {
    out.string(enum_name(value));
  } else if constexpr (detail::is_optional<T>) {
    if (value) {
      write(out, *value);
    } else {
      out.null();
    }
  } else if constexpr (detail::is_vector<T>) {
    out.begin_array();
    for (const auto& element : value) write(out, element);
    out.end_array();
  } else if constexpr (detail::is_integer_map<T>) {
    // Keys as decimal text, in the map's own order.
    out.begin_object();
    for (const auto& [key, element] : value) {
      out.key(std::to_string(key));
      write(out, element);
    }
    out.end_object();
  } else if constexpr (RecordType<T>) {
    out.begin_object();
    std::apply([&](const auto&... field) { ((out.key(field.key), write(out, value.*field.member)), ...); },
               Record<T>::fields);
    out.end_object();
  } else {
    static_assert(sizeof(T) == 0, "this type has no JSON form");
  }
}

// The value as compact JSON text.
template <class T>
std::string to_text(const T& value) {
  std::string text;
  Writer out(text);
  write(out, value);
  return text;
}

}  // namespace tarn::json
