// Environment variables on Linux: the bytes as the process got them.
#include <cstdlib>

#include "common/environment.hpp"

namespace tarn {

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace tarn
