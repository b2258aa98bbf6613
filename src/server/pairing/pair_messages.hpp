// The JSON the two sides of a pairing swap inside the handshake and after
// it: the desktop's hello (XX message 2), the device's hello (XX message 3)
// and the desktop's acknowledgement with the device's new identifier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/doc_read.hpp"
#include "common/json_read.hpp"
#include "common/read_error.hpp"
#include "common/result.hpp"
#include "crypto/bytes.hpp"

namespace tarn::server {

inline constexpr std::uint32_t kPairingProtocol = 1;

struct DesktopHello {
  std::string desktop_id;
  std::string name;
  std::uint32_t protocol = kPairingProtocol;
};

struct DeviceHello {
  std::string name;  // as the device announced it, before the store cleans it
};

struct PairAck {
  std::string device_id;
};

// {"desktop_id":…,"name":…,"protocol":1}, compact.
std::string write_desktop_hello(const DesktopHello& hello);
// {"device_id":…}, compact.
std::string write_pair_ack(const PairAck& ack);

// One JSON object with a text "name" and nothing but white space after it;
// other keys are skipped, a second "name" is refused.
Result<DeviceHello, json::ReadError> read_device_hello(crypto::ByteView payload);

}  // namespace tarn::server

namespace tarn::json {

template <>
struct Record<server::DesktopHello> {
  using R = server::DesktopHello;
  static constexpr std::string_view name = "DesktopHello";
  static constexpr auto fields = std::tuple{
      Field{"desktop_id", &R::desktop_id},
      Field{"name", &R::name},
      Field{"protocol", &R::protocol},
  };
};

template <>
struct Record<server::PairAck> {
  using R = server::PairAck;
  static constexpr std::string_view name = "PairAck";
  static constexpr auto fields = std::tuple{Field{"device_id", &R::device_id}};
};

template <>
struct DocRecord<server::DeviceHello> {
  using R = server::DeviceHello;
  static constexpr std::string_view description = "struct DeviceHello";
  static constexpr auto fields = std::tuple{Field{"name", &R::name}};
};

}  // namespace tarn::json
