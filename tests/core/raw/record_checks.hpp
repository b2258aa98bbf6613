// Checks shared by the record suites: every field read by key and by
// position, the all-zero record from empty forms, and reading outcomes as text.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/json.hpp"
#include "common/json_read.hpp"

// Expected records are written with designated initialisers naming only the
// fields that differ from zero; the rest keep their zero values on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tarn::core::testing {

inline json::Value json_of(std::string_view text) {
  auto value = json::parse(text);
  if (!value) {
    ADD_FAILURE() << "test JSON does not parse: " << text;
    return {};
  }
  return *value;
}

// "read" when the value reads as T, otherwise the reading error's text.
template <class T>
std::string outcome(const json::Value& value) {
  auto read = json::read<T>(value);
  return read ? "read" : read.error().description;
}

// The record read from an object naming every field and from the array that
// lists every field in declared order equals `expected`; one element more
// makes the array too long.
template <class T>
void expect_both_forms(std::string_view object, std::string_view array, const T& expected) {
  SCOPED_TRACE(json::Reader<T>::description());
  auto by_key = json::read<T>(json_of(object));
  ASSERT_TRUE(by_key) << by_key.error().description;
  EXPECT_TRUE(*by_key == expected) << "by key: " << object;

  json::Value elements = json_of(array);
  ASSERT_EQ(elements.size(), std::tuple_size_v<std::remove_cvref_t<decltype(json::Record<T>::fields)>>)
      << "the array must list every field";
  auto by_position = json::read<T>(elements);
  ASSERT_TRUE(by_position) << by_position.error().description;
  EXPECT_TRUE(*by_position == expected) << "by position: " << array;

  elements.push_back(json::Value());
  EXPECT_EQ(outcome<T>(elements),
            fmt::format("invalid length {}, expected fewer elements in array", elements.size()));
}

// An empty object and an empty array both give the all-zero record.
template <class... T>
void expect_zero_from_empty_forms() {
  const auto check = []<class R>(R*) {
    SCOPED_TRACE(json::Reader<R>::description());
    for (const char* empty : {"{}", "[]"}) {
      auto record = json::read<R>(json_of(empty));
      ASSERT_TRUE(record) << empty << ": " << record.error().description;
      EXPECT_TRUE(*record == R{}) << empty;
    }
  };
  (check(static_cast<T*>(nullptr)), ...);
}

}  // namespace tarn::core::testing
