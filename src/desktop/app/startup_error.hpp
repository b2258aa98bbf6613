// A failure while Tarn starts, with the contexts it gained on the way up
// ("starting Tarn", "opening the device store", then the cause).
#pragma once

#include <string>
#include <vector>

namespace tarn::desktop {

struct StartupError {
  std::vector<std::string> chain;  // outermost first, the cause last

  StartupError() = default;
  explicit StartupError(std::string cause) : chain{std::move(cause)} {}

  StartupError with_context(std::string context) && {
    chain.insert(chain.begin(), std::move(context));
    return std::move(*this);
  }

  // The outermost text alone.
  std::string display() const { return chain.empty() ? std::string() : chain.front(); }
  // Every text, joined by ": ".
  std::string full() const {
    std::string text;
    for (const auto& each : chain) text += (text.empty() ? "" : ": ") + each;
    return text;
  }
};

}  // namespace tarn::desktop
