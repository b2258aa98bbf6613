// Building a Document from nlohmann's SAX events: each value is appended to
// the flat list as it is met, and a container learns its size when it closes.
#include "common/json_document.hpp"

#include "common/json_sax.hpp"

namespace tarn::json {

class DocumentBuilder {
 public:
  explicit DocumentBuilder(DocumentLimits limits) : limits_(limits) {}

  Document take() { return std::move(document_); }
  const std::string& error() const { return error_; }

  bool null() {
    add(DocKind::null);
    return true;
  }
  bool boolean(bool value) {
    add(DocKind::boolean).scalar.boolean = value;
    return true;
  }
  bool number_unsigned(Value::number_unsigned_t value) {
    add(DocKind::unsigned_integer).scalar.unsigned_integer = value;
    return true;
  }
  bool number_integer(Value::number_integer_t value) {
    // The parser hands "-0" over as the signed integer 0; it is floating point.
    if (value == 0) return number_float(-0.0, "-0");
    add(DocKind::signed_integer).scalar.signed_integer = value;
    return true;
  }
  bool number_float(Value::number_float_t value, const std::string&) {
    add(DocKind::floating_point).scalar.floating_point = value;
    return true;
  }
  bool string(Value::string_t& value) {
    detail::DocNode& node = add(DocKind::string);
    node.scalar.text_offset = append_text(value);
    node.count = value.size();
    return true;
  }
  bool binary(Value::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(DocKind::object); }
  bool start_array(std::size_t) { return open(DocKind::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Value::string_t& key) {
    key_offset_ = append_text(key);
    key_length_ = key.size();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) { return fail(ex.what()); }

 private:
  std::vector<detail::DocNode>& nodes() { return document_.nodes_; }

  std::size_t append_text(const std::string& text) {
    std::vector<char>& texts = document_.texts_;
    const std::size_t offset = texts.size();
    texts.insert(texts.end(), text.begin(), text.end());
    return offset;
  }

  // Appends a value where the parser is: the root, the next element of the
  // open array or the member of the open object whose key came last.
  detail::DocNode& add(DocKind kind) {
    detail::DocNode node;
    node.kind = kind;
    if (!open_.empty()) {
      detail::DocNode& parent = nodes()[open_.back()];
      ++parent.count;
      if (parent.kind == DocKind::object) {
        node.key_offset = key_offset_;
        node.key_length = key_length_;
      }
    }
    nodes().push_back(node);
    return nodes().back();
  }

  bool open(DocKind kind) {
    if (open_.size() >= limits_.max_depth) return fail("nesting too deep");
    add(kind);
    open_.push_back(nodes().size() - 1);
    return true;
  }

  bool close() {
    const std::size_t index = open_.back();
    open_.pop_back();
    nodes()[index].subtree_size = nodes().size() - index;
    return true;
  }

  bool fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason);
    return false;
  }

  DocumentLimits limits_;
  Document document_;
  // Indices of the arrays and objects not yet closed, outermost first.
  std::vector<std::size_t> open_;
  std::size_t key_offset_ = 0;
  std::size_t key_length_ = 0;
  std::string error_;
};

Result<Document, ParseError> parse_document(std::string_view text, DocumentLimits limits) {
  DocumentBuilder builder(limits);
  if (auto error = detail::sax_parse_text(text, builder)) return std::move(*error);
  return builder.take();
}

}  // namespace tarn::json
