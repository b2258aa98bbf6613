// Compact JSON output with the string escaping and float layout devices and
// the system's files rely on.
#include "common/json_write.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/text.hpp"

namespace tarn::json {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Walks the text one sequence at a time: the lead byte gives the sequence length and the smallest
// code point that may use that length, then the continuation bytes are folded in. Empty text is
// valid.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, minimum = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid; checking here also keeps the loop
    // below inside the text.
    if (i + length > text.size()) return false;
    // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below the minimum 0x80), code points past the
    // Unicode range, and surrogates.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Expects valid UTF-8, which append_string ensures; bytes from 0x80 up are copied through
// unchanged.
void append_escaped(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHexDigits[byte >> 4]);
          out.push_back(kHexDigits[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

// Valid text is escaped straight from the caller's view; only invalid text goes through the lossy
// conversion first.
void append_string(std::string& out, std::string_view text) {
  if (is_valid_utf8(text)) {
    append_escaped(out, text);
  } else {
    append_escaped(out, from_utf8_lossy(text));
  }
}

void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Zero lies below the positional range and would otherwise come out in exponent form. The sign
  // needs signbit because -0.0 compares equal to 0.0.
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // The shortest round-trip digits, read from the scientific form
  // "-d.ddde±xx", then laid out again.
  char buffer[64];
  // Without a precision argument to_chars gives the shortest round-trip digits. The longest such
  // text is 24 characters, so the buffer can't run out and the error code is not looked at.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const auto e_at = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e_at);
  // atoi needs a terminated string, hence the copy; it accepts the sign and leading zeros, so
  // "+21" gives 21 and "-07" gives -7.
  const int exponent = std::atoi(std::string(scientific.substr(e_at + 1)).c_str());
  const bool negative = mantissa.front() == '-';
  if (negative) mantissa.remove_prefix(1);
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }

  if (negative) out.push_back('-');
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-5 && magnitude < 1e16) {
    // Three layouts follow. 0.00012 has digits "12" and point -3, giving "0." "000" "12"; 1500 has
    // digits "15" and point 4, giving "15" "00" ".0"; 1234.5 has digits "12345" and point 4, so
    // the digits are split after the fourth.
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
      out += digits;
      out.append(static_cast<std::size_t>(point) - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(point));
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(point));
    }
    return;
  }
  // A single digit gets no decimal point: 1e21 stays "1e21", while digits "15" with exponent -7
  // give "1.5e-7".
  out.push_back(digits.front());
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out += std::to_string(exponent);
}

// Called before every key, value and opening bracket. A value right after its key takes no comma,
// because the key has already placed it; otherwise a comma goes before every item but the first of
// the innermost container. At the top level nothing is written.
void Writer::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_items_.empty()) {
    if (has_items_.back()) out_.push_back(',');
    has_items_.back() = true;
  }
}

Writer& Writer::begin_object() {
  separate();
  out_.push_back('{');
  has_items_.push_back(false);
  return *this;
}

// No separate() here, since a closing bracket takes no comma and the object was counted as an item
// of its parent when it opened. There must be an open container to pop.
Writer& Writer::end_object() {
  out_.push_back('}');
  has_items_.pop_back();
  return *this;
}

Writer& Writer::begin_array() {
  separate();
  out_.push_back('[');
  has_items_.push_back(false);
  return *this;
}

Writer& Writer::end_array() {
  out_.push_back(']');
  has_items_.pop_back();
  return *this;
}

// The flag makes the next separate() call skip its comma, whether the value is a scalar or opens a
// container.
Writer& Writer::key(std::string_view name) {
  separate();
  append_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

Writer& Writer::null() {
  separate();
  out_ += "null";
  return *this;
}

Writer& Writer::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::integer(std::int64_t value) {
  separate();
  out_ += std::to_string(value);
  return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t value) {
  separate();
  out_ += std::to_string(value);
  return *this;
}

Writer& Writer::floating(double value) {
  separate();
  append_double(out_, value);
  return *this;
}

Writer& Writer::string(std::string_view value) {
  separate();
  append_string(out_, value);
  return *this;
}

// Recurses once per nesting level and goes through the public calls, so commas are placed as for
// hand-written output. The parameter hides the method's name, hence this->value.
Writer& Writer::value(const Value& value) {
  switch (value.type()) {
    case Value::value_t::object:
      begin_object();
      for (const auto& [name, member] : value.items()) {
        key(name);
        this->value(member);
      }
      return end_object();
    case Value::value_t::array:
      begin_array();
      for (const auto& element : value) this->value(element);
      return end_array();
    case Value::value_t::string:
      return string(value.get_ref<const std::string&>());
    case Value::value_t::boolean:
      return boolean(value.get<bool>());
    case Value::value_t::number_integer:
      return integer(value.get<std::int64_t>());
    case Value::value_t::number_unsigned:
      return unsigned_integer(value.get<std::uint64_t>());
    case Value::value_t::number_float:
      return floating(value.get<double>());
    // Null lands here, and so do binary and discarded values, which have no JSON form.
    default:
      return null();
  }
}

}  // namespace tarn::json
