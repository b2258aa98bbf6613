// Writing records by the same field tables they are read by: an object whose
// keys follow the table's order, every field written, an absent optional
// value as null. Types with a form of their own specialise `Emitter`.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "common/json_read.hpp"
#include "common/json_write.hpp"

namespace tarn::json {

// Specialise with `static void write(Writer&, const T&)`.
template <class T>
struct Emitter;

template <class T>
void write_value(Writer& out, const T& value);

namespace detail {

template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;

template <class T>
inline constexpr bool is_integer_map = false;
template <class Key, class T>
inline constexpr bool is_integer_map<std::unordered_map<Key, T>> = std::is_integral_v<Key>;

template <class T, std::size_t... I>
void write_record(Writer& out, const T& record, std::index_sequence<I...>) {
  constexpr auto& fields = Record<T>::fields;
  out.begin_object();
  ((out.key(std::get<I>(fields).key), write_value(out, record.*std::get<I>(fields).member)), ...);
  out.end_object();
}

}  // namespace detail

template <class T>
void write_value(Writer& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out.boolean(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    out.integer(value);
  } else if constexpr (std::is_integral_v<T>) {
    out.unsigned_integer(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out.string(value);
  } else if constexpr (detail::is_optional<T>) {
    if (value) {
      write_value(out, *value);
    } else {
      out.null();
    }
  } else if constexpr (detail::is_vector<T>) {
    out.begin_array();
    for (const auto& element : value) write_value(out, element);
    out.end_array();
  } else if constexpr (detail::is_integer_map<T>) {
    // Keys as decimal text, in the map's own order.
    out.begin_object();
    for (const auto& [key, element] : value) {
      out.key(std::to_string(key));
      write_value(out, element);
    }
    out.end_object();
  } else if constexpr (RecordType<T>) {
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
    detail::write_record(out, value, std::make_index_sequence<count>{});
  } else {
    Emitter<T>::write(out, value);
  }
}

// The compact JSON text of one value.
template <class T>
std::string to_json_text(const T& value, std::size_t capacity = 128) {
  std::string text;
  text.reserve(capacity);
  Writer out(text);
  write_value(out, value);
  return text;
}

}  // namespace tarn::json
