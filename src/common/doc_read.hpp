// Typed reading of document-order values (json_document.hpp), strict where
// the League client reader is lenient: every field of a record is required, a
// field met twice is refused, null is never an absent value, numbers are
// never converted between kinds, and the first problem met in document order
// is the one reported. Error texts are the forms of read_error.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/json_document.hpp"
#include "common/json_read.hpp"
#include "common/read_error.hpp"

namespace tarn::json {

std::string describe(const DocValue& value);
ReadError invalid_type(const DocValue& value, std::string_view expected);
ReadError invalid_value(const DocValue& value, std::string_view expected);

// Reads a T from a value; specialised below and by components.
template <class T>
struct DocReader;

template <class T>
Result<T, ReadError> read_doc(DocValue value) {
  return DocReader<T>::read(value);
}

// Integers of the kinds that fit the type; "invalid value: integer `n`,
// expected u8" for an integer out of range, "invalid type: …" for any other
// value.
template <>
struct DocReader<std::uint8_t> {
  static Result<std::uint8_t, ReadError> read(DocValue value);
};
template <>
struct DocReader<std::int32_t> {
  static Result<std::int32_t, ReadError> read(DocValue value);
};
template <>
struct DocReader<std::uint32_t> {
  static Result<std::uint32_t, ReadError> read(DocValue value);
};
template <>
struct DocReader<std::int64_t> {
  static Result<std::int64_t, ReadError> read(DocValue value);
};
template <>
struct DocReader<std::uint64_t> {
  static Result<std::uint64_t, ReadError> read(DocValue value);
};

template <>
struct DocReader<bool> {
  static Result<bool, ReadError> read(DocValue value);
};

template <>
struct DocReader<std::string> {
  static Result<std::string, ReadError> read(DocValue value);
};

// An array whose elements each read as T, in order; the first bad element's
// error ends the reading.
template <class T>
struct DocReader<std::vector<T>> {
  static Result<std::vector<T>, ReadError> read(DocValue value) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    std::vector<T> list;
    list.reserve(value.children().size());
    for (const DocValue element : value.children()) {
      auto item = DocReader<T>::read(element);
      if (!item) return std::move(item.error());
      list.push_back(std::move(*item));
    }
    return list;
  }
};

// The index of the member that a unit enumeration value names, given the
// members' names in declared order: "name", {"name":null} or {"name":{}}.
Result<std::size_t, ReadError> read_unit_variant(DocValue value, std::span<const std::string_view> names);

// The index of the variant that a tag names: its name, or its index as an
// unsigned integer.
Result<std::size_t, ReadError> read_variant_identifier(DocValue value, std::span<const std::string_view> names);

// Enumerations read by their members' names. Specialise with
//   static constexpr std::array<std::string_view, N> names = {...};
// in declared order, member i being the enumerator with value i.
template <class E>
struct DocEnum;

template <class E>
concept DocEnumType = requires { DocEnum<E>::names; };

template <DocEnumType E>
struct DocReader<E> {
  static Result<E, ReadError> read(DocValue value) {
    auto index = read_unit_variant(value, DocEnum<E>::names);
    if (!index) return std::move(index.error());
    return static_cast<E>(*index);
  }
};

// Records read by field table. Specialise with
//   static constexpr std::string_view description = "struct RunePage";
//   static constexpr auto fields = std::tuple{Field{"id", &RunePage::id}, ...};
// An object is read by key, keys the table lacks being skipped unread; an
// array by position, with exactly as many elements as there are fields.
template <class T>
struct DocRecord;

template <class T>
concept DocRecordType = requires {
  DocRecord<T>::description;
  DocRecord<T>::fields;
};

namespace detail {

template <class Tuple, class Visit>
constexpr void for_each_field(const Tuple& fields, Visit&& visit) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(std::get<I>(fields), I), ...);
  }(std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

template <class Member>
std::optional<ReadError> read_into(Member& member, DocValue value) {
  auto item = DocReader<Member>::read(value);
  if (!item) return std::move(item.error());
  member = std::move(*item);
  return std::nullopt;
}

}  // namespace detail

template <DocRecordType T>
struct DocReader<T> {
  using Fields = std::remove_cvref_t<decltype(DocRecord<T>::fields)>;
  static constexpr std::size_t field_count = std::tuple_size_v<Fields>;

  static Result<T, ReadError> read(DocValue value) {
    if (value.is_object()) return read_entries(value.children());
    if (value.is_array()) return read_elements(value.children());
    return invalid_type(value, DocRecord<T>::description);
  }

  // Object form: each entry is read as soon as it is met.
  static Result<T, ReadError> read_entries(DocRange entries) {
    T record{};
    std::array<bool, field_count> seen{};
    for (const DocValue entry : entries) {
      std::optional<ReadError> error;
      detail::for_each_field(DocRecord<T>::fields, [&](const auto& field, std::size_t i) {
        if (error || field.key != entry.key()) return;
        if (seen[i]) {
          error = duplicate_field(field.key);
          return;
        }
        seen[i] = true;
        error = detail::read_into(record.*field.member, entry);
      });
      if (error) return std::move(*error);
    }
    std::optional<ReadError> missing;
    detail::for_each_field(DocRecord<T>::fields, [&](const auto& field, std::size_t i) {
      if (!missing && !seen[i]) missing = missing_field(field.key);
    });
    if (missing) return std::move(*missing);
    return record;
  }

  // Array form: element i is field i; too few elements fail when the first
  // absent one is needed, too many once every field has been read.
  static Result<T, ReadError> read_elements(DocRange elements) {
    T record{};
    std::optional<ReadError> error;
    auto element = elements.begin();
    detail::for_each_field(DocRecord<T>::fields, [&](const auto& field, std::size_t i) {
      if (error) return;
      if (i >= elements.size()) {
        error = invalid_length(elements.size(), with_elements(DocRecord<T>::description, field_count));
        return;
      }
      error = detail::read_into(record.*field.member, *element);
      ++element;
    });
    if (error) return std::move(*error);
    if (elements.size() > field_count) return invalid_length(elements.size(), elements_in_sequence(field_count));
    return record;
  }
};

}  // namespace tarn::json
