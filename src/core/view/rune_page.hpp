// One rune page, as the view lists it and the save_rune_page command carries it.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_read.hpp"

namespace tarn::core {

struct RunePage {
  std::int64_t id = 0;
  std::string name;
  std::uint32_t primary_style = 0;
  std::uint32_t sub_style = 0;
  std::vector<std::uint32_t> perks;  // rune ids, in the page's order
  bool editable = false;

  friend bool operator==(const RunePage&, const RunePage&) = default;
};

}  // namespace tarn::core

namespace tarn::json {

template <>
struct Record<core::RunePage> {
  using R = core::RunePage;
  static constexpr std::string_view name = "RunePage";
  static constexpr auto fields = std::tuple{
      Field{"id", &R::id},
      Field{"name", &R::name},
      Field{"primary_style", &R::primary_style},
      Field{"sub_style", &R::sub_style},
      Field{"perks", &R::perks},
      Field{"editable", &R::editable},
  };
};

}  // namespace tarn::json
