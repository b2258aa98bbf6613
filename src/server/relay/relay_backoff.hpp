// The relay client's waits between connection attempts: each quick failure
// steps one further along the table (stopping at its end), an attempt that
// lasted long starts it over.
#pragma once

#include <cstddef>

#include "server/relay/relay_options.hpp"

namespace tarn::server {

class RelayBackoff {
 public:
  explicit RelayBackoff(const RelayTimings& timings) : timings_(timings) {}

  // The wait before the next attempt, given how long the last one lasted.
  // With the product's table: 2, 4, 8, 15, 30, 30, … s after quick
  // failures, 1 s after an attempt of 30 s or more.
  RelayTimings::Duration after_attempt(RelayTimings::Duration lasted);

 private:
  RelayTimings timings_;
  std::size_t index_ = 0;
};

}  // namespace tarn::server
