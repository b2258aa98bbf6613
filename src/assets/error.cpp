// Display texts of the asset errors.
#include "assets/error.hpp"

namespace tarn::assets {

IoError invalid_version_or_locale() {
  return {std::make_error_code(std::errc::invalid_argument), "invalid version or locale"};
}

IoError background_task_failed() {
  return {std::make_error_code(std::errc::io_error), "background task failed"};
}

std::string AssetError::to_string() const {
  switch (kind_) {
    case Kind::Lcu: return std::get<lcu::LcuError>(detail_).to_string();
    case Kind::Cache: return fmt::format("asset cache: {}", std::get<IoError>(detail_).message);
    case Kind::Data: return fmt::format("unexpected game data: {}", std::get<std::string>(detail_));
    case Kind::NotGameData:
      return fmt::format("refusing to fetch {}: not a game-data asset", std::get<std::string>(detail_));
  }
  return {};
}

}  // namespace tarn::assets
