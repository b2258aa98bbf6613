// A JSON value in document order, for texts whose reading depends on the order
// and repetition of keys (device messages): objects keep every entry, repeated
// keys included, in the order written, and numbers keep the kind their text
// gives them.
//
// A Document owns the parsed text; DocValue is a cheap view into it. The
// values sit in one flat list, so no value is destroyed by recursion however
// deep it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace tarn::json {

// Nesting limit of device messages: arrays and objects at most this deep, so
// a depth of 128 or more is refused.
inline constexpr std::size_t kDeviceMessageMaxDepth = 127;

struct DocumentLimits {
  // Deepest nesting accepted, the outermost array or object counting as 1.
  std::size_t max_depth = kDeviceMessageMaxDepth;
};

// The kinds a number can have: an unsigned integer is written without sign,
// fraction or exponent and fits 64 bits; a signed integer likewise with a
// minus sign, from -2^63 to -1; every other number ("-0", 5.0, 1e3, integers
// outside both ranges) is floating point.
enum class DocKind : std::uint8_t {
  null,
  boolean,
  unsigned_integer,
  signed_integer,
  floating_point,
  string,
  array,
  object,
};

namespace detail {

struct DocNode {
  std::size_t key_offset = 0;
  std::size_t key_length = 0;
  // Nodes of this value, itself and everything nested in it.
  std::size_t subtree_size = 1;
  // Elements or entries of a container; bytes of a string.
  std::size_t count = 0;
  union Scalar {
    bool boolean;
    std::uint64_t unsigned_integer;
    std::int64_t signed_integer;
    double floating_point;
    std::size_t text_offset;
  } scalar{};
  DocKind kind = DocKind::null;
};

}  // namespace detail

class DocRange;

// One value of a Document. Valid while its Document lives (moving the
// Document keeps it valid).
class DocValue {
 public:
  DocValue(const detail::DocNode* node, const char* texts) : node_(node), texts_(texts) {}

  DocKind kind() const { return node_->kind; }
  bool is_object() const { return kind() == DocKind::object; }
  bool is_array() const { return kind() == DocKind::array; }
  bool is_string() const { return kind() == DocKind::string; }

  // The payload of each kind; only the one of kind() may be asked for.
  bool boolean() const { return node_->scalar.boolean; }
  std::uint64_t unsigned_integer() const { return node_->scalar.unsigned_integer; }
  std::int64_t signed_integer() const { return node_->scalar.signed_integer; }
  double floating_point() const { return node_->scalar.floating_point; }
  std::string_view string() const { return {texts_ + node_->scalar.text_offset, node_->count}; }

  // The key under which an object holds this value; empty elsewhere.
  std::string_view key() const { return {texts_ + node_->key_offset, node_->key_length}; }

  // Elements of an array or entries of an object, in document order; nothing
  // for other kinds.
  DocRange children() const;

 private:
  friend class DocRange;
  const detail::DocNode* node_;
  const char* texts_;
};

// A run of neighbouring values: the elements of an array or the entries of an
// object, or a tail of them.
class DocRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = DocValue;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(const detail::DocNode* node, const char* texts) : node_(node), texts_(texts) {}
    DocValue operator*() const { return {node_, texts_}; }
    Iterator& operator++() {
      node_ += node_->subtree_size;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return node_ == other.node_; }

   private:
    const detail::DocNode* node_ = nullptr;
    const char* texts_ = nullptr;
  };

  DocRange(Iterator first, Iterator last, std::size_t size) : first_(first), last_(last), size_(size) {}

  Iterator begin() const { return first_; }
  Iterator end() const { return last_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The range without its first value; must not be empty.
  DocRange without_first() const { return {std::next(first_), last_, size_ - 1}; }

 private:
  Iterator first_;
  Iterator last_;
  std::size_t size_;
};

inline DocRange DocValue::children() const {
  const std::size_t count = is_array() || is_object() ? node_->count : 0;
  return {{node_ + 1, texts_}, {node_ + node_->subtree_size, texts_}, count};
}

// A parsed JSON text.
class Document {
 public:
  DocValue root() const { return {nodes_.data(), texts_.data()}; }

 private:
  friend class DocumentBuilder;
  Document() = default;

  // Values in document order, each container followed by its contents.
  std::vector<detail::DocNode> nodes_;
  // Keys and strings, one after the other.
  std::vector<char> texts_;
};

// Reads exactly one JSON value: white space (space, tab, line feed, carriage
// return) may surround it, nothing else may follow it. Refuses nesting deeper
// than the limit, invalid UTF-8 and numbers beyond the range of a double.
// Never throws.
Result<Document, ParseError> parse_document(std::string_view text, DocumentLimits limits = {});

}  // namespace tarn::json
