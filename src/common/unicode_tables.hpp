// The generated Unicode property tables behind common/unicode.hpp; only
// unicode.cpp reads them.
#pragma once

#include <cstdint>
#include <span>

namespace tarn::unicode::tables {

// Both ends included; tables are sorted and their ranges do not overlap.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

// One code point's full lower-case mapping: `length` code points of `target`.
struct LowerMapping {
  char32_t code_point;
  char32_t target[3];
  std::uint8_t length;
};

std::span<const CodePointRange> grapheme_extend();
std::span<const CodePointRange> not_printable();
// Sorted by code point; code points not listed lower-case to themselves.
std::span<const LowerMapping> lower_mappings();

}  // namespace tarn::unicode::tables
