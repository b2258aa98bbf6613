/*
 * Encodes a text as a QR code and draws it as a self-contained SVG, with a white background and a
 * single black path. The encoder picks the code's size from the text's length, and svg_of then
 * picks a whole-number scale; a text too long for the largest code comes back as a QrError.
 */
#include "desktop/app/pairing_qr.hpp"

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <qrcodegen.hpp>

namespace tarn::desktop {
namespace {

// Light border on each side, in modules.
constexpr int kQuietZone = 4;
constexpr int kMinimumSide = 240;

std::string svg_of(const qrcodegen::QrCode& code) {
  const int modules = code.getSize() + 2 * kQuietZone;
  // Rounds up, so the side is at least 240 and each module is a whole number of units. A 21-module
  // code gives 29 with its border, scale (240 + 28) / 29 = 9 and side 261.
  const int scale = (kMinimumSide + modules - 1) / modules;
  const int side = scale * modules;

  std::string svg = fmt::format(
      R"(<?xml version="1.0" standalone="yes"?>)"
      R"(<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="{0}" height="{0}" viewBox="0 0 {0} {0}" shape-rendering="crispEdges">)"
      R"(<rect x="0" y="0" width="{0}" height="{0}" fill="#fff"/><path fill="#000" d=")",
      side);
  // One square per dark module, row by row, never merged with its neighbours.
  for (int row = 0; row < code.getSize(); ++row) {
    for (int column = 0; column < code.getSize(); ++column) {
      if (!code.getModule(column, row)) continue;
      const int x = (column + kQuietZone) * scale;
      const int y = (row + kQuietZone) * scale;
      // Right, down, back to x, back up to y: at scale 9 the top-left module is "M36
      // 36h9v9H36V36".
      fmt::format_to(std::back_inserter(svg), "M{0} {1}h{2}v{2}H{0}V{1}", x, y, scale);
    }
  }
  svg += R"("/></svg>)";
  return svg;
}

}  // namespace

Result<std::string, QrError> pairing_qr_svg(std::string_view url) {
  const std::vector<std::uint8_t> bytes(url.begin(), url.end());
  try {
    const std::vector<qrcodegen::QrSegment> segments{qrcodegen::QrSegment::makeBytes(bytes)};
    // The -1 lets the encoder choose the mask; false keeps the correction level at medium even
    // when a higher one would fit.
    const auto code = qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::MEDIUM,
                                                        qrcodegen::QrCode::MIN_VERSION,
                                                        qrcodegen::QrCode::MAX_VERSION, -1, false);
    return Result<std::string, QrError>(boost::system::in_place_value, svg_of(code));
  } catch (const std::length_error& too_long) {
    return QrError{too_long.what()};
  }
}

}  // namespace tarn::desktop
