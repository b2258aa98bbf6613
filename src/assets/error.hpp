// The asset subsystem's errors, with the texts that logs and users see.
#pragma once

#include <string>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "common/result.hpp"
#include "lcu/error.hpp"

namespace tarn::assets {

// A failed file operation of the cache.
struct IoError {
  std::error_code code;
  std::string message;

  static IoError from(std::error_code code) { return {code, code.message()}; }
  friend bool operator==(const IoError&, const IoError&) = default;
};

// Invalid input: a version, locale or directory name that is not a safe segment.
IoError invalid_version_or_locale();
// A blocking-pool task that ended without a result.
IoError background_task_failed();

using IoResult = Result<void, IoError>;

class AssetError {
 public:
  enum class Kind { Lcu, Cache, Data, NotGameData };

  // An empty Cache error: Result<T, AssetError>::error() builds one when
  // asked for the error of a value.
  AssetError() : AssetError(Kind::Cache, IoError{}) {}

  static AssetError lcu(lcu::LcuError error) { return {Kind::Lcu, std::move(error)}; }
  static AssetError cache(IoError error) { return {Kind::Cache, std::move(error)}; }
  // `json_error`: the reader's text for a League client record that did not read.
  static AssetError data(std::string json_error) { return {Kind::Data, std::move(json_error)}; }
  // `path`: the League client path that is not a game-data asset.
  static AssetError not_game_data(std::string path) { return {Kind::NotGameData, std::move(path)}; }

  Kind kind() const { return kind_; }

  // The LcuError's own text, "asset cache: {}", "unexpected game data: {}" or
  // "refusing to fetch {}: not a game-data asset".
  std::string to_string() const;

  friend bool operator==(const AssetError&, const AssetError&) = default;

 private:
  using Detail = std::variant<lcu::LcuError, IoError, std::string>;
  AssetError(Kind kind, Detail detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  Detail detail_;
};

}  // namespace tarn::assets

template <>
struct fmt::formatter<tarn::assets::AssetError> : fmt::formatter<std::string> {
  auto format(const tarn::assets::AssetError& error, fmt::format_context& ctx) const {
    return fmt::formatter<std::string>::format(error.to_string(), ctx);
  }
};
