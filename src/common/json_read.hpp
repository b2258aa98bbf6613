// Typed reading of JSON values into records.
//
// A record is described once, by a table of its fields (JSON key and member),
// and read by one algorithm: from an object by key, from an array by position.
// By default reading is lenient about what is missing (an absent key leaves the
// field at its zero value) and strict about what is there (a value of the
// wrong kind, an integer out of range or null outside an optional field fails
// the whole read); a record may instead demand every key (the system's own
// files). Objects are visited in ascending key order, so the error reported is
// that of the lowest bad key.
#pragma once

#include <array>
#include <charconv>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/read_error.hpp"

namespace tarn::json {

// How errors name a value (see read_error.hpp).
std::string describe(const Value& value);

ReadError invalid_type(const Value& value, std::string_view expected);
ReadError invalid_value(const Value& value, std::string_view expected);

// Reads a T from a value; specialised below for the field types and records,
// and by components for types with rules of their own.
template <class T>
struct Reader;

template <class T>
Result<T, ReadError> read(const Value& value) {
  return Reader<T>::read(value);
}

// One row of a record's field table.
template <class Class, class Member>
struct Field {
  std::string_view key;
  Member Class::*member;
};

// Specialise for each record type with:
//   static constexpr std::string_view name = "RawLobby";
//   static constexpr auto fields = std::tuple{Field{"key", &RawLobby::member}, ...};
// and optionally
//   static constexpr bool requires_all_array_elements = true;
// for a record whose array form must list every field, and
//   static constexpr bool requires_every_key = true;
// for a record whose object form must name every field but the optional ones
// (the first absent one fails the read as "missing field `key`"); its array
// form must then hold an element for each of those fields too.
template <class T>
struct Record;

template <class T>
concept RecordType = requires {
  Record<T>::name;
  Record<T>::fields;
};

template <>
struct Reader<bool> {
  static Result<bool, ReadError> read(const Value& value) {
    if (!value.is_boolean()) return invalid_type(value, "a boolean");
    return value.get<bool>();
  }
};

namespace detail {

template <class Int>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<Int, std::uint8_t>) return "u8";
  if constexpr (std::is_same_v<Int, std::int32_t>) return "i32";
  if constexpr (std::is_same_v<Int, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<Int, std::int64_t>) return "i64";
  if constexpr (std::is_same_v<Int, std::uint64_t>) return "u64";
}

template <class Int>
Result<Int, ReadError> read_integer(const Value& value) {
  constexpr std::string_view name = integer_name<Int>();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (!std::in_range<Int>(number)) return invalid_value(value, name);
    return static_cast<Int>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (!std::in_range<Int>(number)) return invalid_value(value, name);
    return static_cast<Int>(number);
  }
  return invalid_type(value, name);
}

}  // namespace detail

template <>
struct Reader<std::int32_t> {
  static Result<std::int32_t, ReadError> read(const Value& v) { return detail::read_integer<std::int32_t>(v); }
};
template <>
struct Reader<std::uint32_t> {
  static Result<std::uint32_t, ReadError> read(const Value& v) { return detail::read_integer<std::uint32_t>(v); }
};
template <>
struct Reader<std::int64_t> {
  static Result<std::int64_t, ReadError> read(const Value& v) { return detail::read_integer<std::int64_t>(v); }
};
template <>
struct Reader<std::uint64_t> {
  static Result<std::uint64_t, ReadError> read(const Value& v) { return detail::read_integer<std::uint64_t>(v); }
};

template <>
struct Reader<double> {
  static Result<double, ReadError> read(const Value& value) {
    if (!value.is_number()) return invalid_type(value, "f64");
    return value.get<double>();
  }
};

template <>
struct Reader<std::string> {
  static Result<std::string, ReadError> read(const Value& value) {
    if (!value.is_string()) return invalid_type(value, "a string");
    // Tagged: a ReadError can itself be made from a string.
    return Result<std::string, ReadError>(boost::system::in_place_value, value.get_ref<const std::string&>());
  }
};

namespace detail {

// Room reserved up front for a list. An element of the value costs far less
// than a record can, so a long array of anything must not make the list ask
// for memory before its elements have been read; beyond this it grows.
inline constexpr std::size_t kListReserveBytes = 64 * 1024;

template <class T>
constexpr std::size_t list_reserve(std::size_t elements) {
  return std::min(elements, std::max<std::size_t>(1, kListReserveBytes / sizeof(T)));
}

}  // namespace detail

template <class T>
struct Reader<std::vector<T>> {
  static Result<std::vector<T>, ReadError> read(const Value& value) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    std::vector<T> list;
    list.reserve(detail::list_reserve<T>(value.size()));
    for (const Value& element : value) {
      auto item = Reader<T>::read(element);
      if (!item) return item.error();
      list.push_back(std::move(*item));
    }
    return list;
  }
};

template <class T>
struct Reader<std::optional<T>> {
  static Result<std::optional<T>, ReadError> read(const Value& value) {
    if (value.is_null()) return std::optional<T>{};
    auto item = Reader<T>::read(value);
    if (!item) return item.error();
    return std::optional<T>{std::move(*item)};
  }
};

// An object whose keys are integers written as decimal text ("266", "-1"):
// nothing but the digits and, for a signed key, a leading minus sign. A key
// that the text names twice keeps its later value.
template <class Key, class T>
  requires std::is_integral_v<Key>
struct Reader<std::unordered_map<Key, T>> {
  static Result<std::unordered_map<Key, T>, ReadError> read(const Value& value) {
    if (!value.is_object()) return invalid_type(value, "a map");
    std::unordered_map<Key, T> map;
    map.reserve(value.size());
    for (const auto& [text, element] : value.items()) {
      Key key{};
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), key);
      if (text.empty() || text.front() == '+' || ec != std::errc() || end != text.data() + text.size()) {
        return invalid_value(Value(text), detail::integer_name<Key>());
      }
      auto item = Reader<T>::read(element);
      if (!item) return item.error();
      map.insert_or_assign(key, std::move(*item));
    }
    return map;
  }
};

namespace detail {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

}  // namespace detail

template <RecordType T>
struct Reader<T> {
  static constexpr auto& fields = Record<T>::fields;
  static constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;

  static Result<T, ReadError> read(const Value& value) {
    if (value.is_object()) return read_object(value, std::make_index_sequence<field_count>{});
    if (value.is_array()) return read_array(value, std::make_index_sequence<field_count>{});
    return invalid_type(value, description());
  }

  static std::string description() { return "struct " + std::string(Record<T>::name); }

 private:
  template <class Member>
  static std::optional<ReadError> read_member(Member& member, const Value& value) {
    auto item = Reader<Member>::read(value);
    if (!item) return std::move(item.error());
    member = std::move(*item);
    return std::nullopt;
  }

  template <std::size_t... I>
  static Result<T, ReadError> read_object(const Value& object, std::index_sequence<I...>) {
    T record{};
    std::array<bool, field_count> seen{};
    for (const auto& [key, value] : object.items()) {
      std::optional<ReadError> error;
      // Only the field whose key matches reads the value; unknown keys are skipped.
      const auto read_field = [&](const auto& field, std::size_t index) {
        if (field.key != key) return;
        seen[index] = true;
        error = read_member(record.*field.member, value);
      };
      (read_field(std::get<I>(fields), I), ...);
      if (error) return std::move(*error);
    }
    if constexpr (requires_every_key()) {
      std::optional<ReadError> missing;
      const auto check_present = [&](const auto& field, std::size_t index) {
        using Member = std::remove_cvref_t<decltype(record.*field.member)>;
        if (!missing && !seen[index] && !detail::is_optional<Member>) missing = missing_field(field.key);
      };
      (check_present(std::get<I>(fields), I), ...);
      if (missing) return std::move(*missing);
    }
    return record;
  }

  static constexpr bool requires_every_key() {
    if constexpr (requires { Record<T>::requires_every_key; }) {
      return Record<T>::requires_every_key;
    } else {
      return false;
    }
  }

  static constexpr bool requires_all_array_elements() {
    if constexpr (requires { Record<T>::requires_all_array_elements; }) {
      return Record<T>::requires_all_array_elements;
    } else {
      return false;
    }
  }

  template <std::size_t... I>
  static Result<T, ReadError> read_array(const Value& array, std::index_sequence<I...>) {
    T record{};
    std::optional<ReadError> error;
    // Elements fill the fields in declared order; a short array leaves the
    // rest at their zero values unless the record demands every element, or
    // demands the field's key in its object form: a record must not come out
    // of an array holding less than its object form would have to.
    const auto read_element = [&](const auto& field, std::size_t index) {
      using Member = std::remove_cvref_t<decltype(record.*field.member)>;
      if (error) return;
      if (index < array.size()) {
        error = read_member(record.*field.member, array[index]);
      } else if (requires_all_array_elements() || (requires_every_key() && !detail::is_optional<Member>)) {
        error = invalid_length(array.size(),
                               description() + " with " + std::to_string(field_count) + " elements");
      }
    };
    (read_element(std::get<I>(fields), I), ...);
    if (error) return std::move(*error);
    if (array.size() > field_count) return invalid_length(array.size(), "fewer elements in array");
    return record;
  }
};

}  // namespace tarn::json
