// Writing typed values through their field tables: nesting, optional values,
// lists, integer kinds and enumeration texts.
#include "common/json_record_write.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarn::json {
namespace {

enum class Colour : std::uint8_t { Red, Green, Other };

struct Inner {
  // These two are usually character types in C++, yet must be written as numbers. The test uses
  // 255 and -128, the ends of their ranges.
  std::uint8_t small = 0;
  std::int8_t tiny = 0;
  std::optional<double> ratio;
};

struct Outer {
  std::string name;
  std::vector<Inner> inners;
  std::optional<Inner> maybe;
  std::vector<Colour> colours;
  std::int64_t id = 0;
};

}  // namespace

// Stands outside the unnamed namespace, as a specialisation must be in the template's namespace or
// one around it, and before the first write that uses it.
template <>
struct EnumNames<Colour> {
  // An enumerator's value is the index of its text, so the order must match Colour. A new
  // enumerator needs its text at the same place.
  static constexpr std::array<std::string_view, 3> names{"red", "green", "other"};
};

template <>
struct Record<Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields =
      std::tuple{Field{"small", &Inner::small}, Field{"tiny", &Inner::tiny}, Field{"ratio", &Inner::ratio}};
};

template <>
struct Record<Outer> {
  static constexpr std::string_view name = "Outer";
  // Not in alphabetical order: the table's order is the written order.
  static constexpr auto fields = std::tuple{Field{"name", &Outer::name}, Field{"inners", &Outer::inners},
                                            Field{"maybe", &Outer::maybe}, Field{"colours", &Outer::colours},
                                            Field{"id", &Outer::id}};
};

namespace {

TEST(JsonRecordWrite, WritesFieldsInTableOrderWithNullForAbsentValues) {
  // The first inner record has a ratio and the second has none, so both states of an optional are
  // written; an absent one keeps its key and gets null.
  const Outer outer{"x\"y", {Inner{255, -128, 0.5}, Inner{}}, std::nullopt, {Colour::Green, Colour::Red}, -7};
  EXPECT_EQ(to_text(outer),
            R"({"name":"x\"y","inners":[{"small":255,"tiny":-128,"ratio":0.5},{"small":0,"tiny":0,"ratio":null}],)"
            R"("maybe":null,"colours":["green","red"],"id":-7})");
  // Default values are written as well: no key is dropped, and an empty list is [] and not null.
  EXPECT_EQ(to_text(Outer{}), R"({"name":"","inners":[],"maybe":null,"colours":[],"id":0})");
}

TEST(JsonRecordWrite, AnEnumerationValueOutsideItsTableIsWrittenAsTheFallBack) {
  // The underlying type is fixed as std::uint8_t, so 200 is a valid value of Colour even though no
  // enumerator has it.
  EXPECT_EQ(to_text(static_cast<Colour>(200)), R"("other")");
  EXPECT_EQ(enum_name(Colour::Red), "red");
}

}  // namespace
}  // namespace tarn::json
