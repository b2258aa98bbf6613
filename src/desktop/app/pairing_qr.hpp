// The QR code of a pairing URL as the SVG picture the window shows: the URL's
// bytes at error-correction level M in the smallest version that holds them,
// a quiet zone of 4 modules, square modules of the smallest whole size that
// makes the picture at least 240 pixels wide.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tarn::desktop {

struct QrError {
  std::string message;
};

Result<std::string, QrError> pairing_qr_svg(std::string_view url);

}  // namespace tarn::desktop
