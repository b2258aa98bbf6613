// JSON text reading on nlohmann's SAX interface, so that nesting and repeated
// keys can be checked while the value is built, and writing that cannot throw.
#include "common/json.hpp"

#include <vector>

namespace tarn::json {
namespace {

// Builds a Value from SAX events, refusing what the options forbid.
class ValueBuilder {
 public:
  explicit ValueBuilder(const ReadOptions& options) : options_(options) {}

  Value take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }

  bool null() { return put(Value(nullptr)); }
  bool boolean(bool value) { return put(Value(value)); }
  bool number_integer(Value::number_integer_t value) { return put(Value(value)); }
  bool number_unsigned(Value::number_unsigned_t value) { return put(Value(value)); }
  bool number_float(Value::number_float_t value, const std::string&) { return put(Value(value)); }
  bool string(Value::string_t& value) { return put(Value(std::move(value))); }
  bool binary(Value::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(Value::object()); }
  bool start_array(std::size_t) { return open(Value::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Value::string_t& key) {
    Value& object = *open_.back();
    const bool refused = options_.refuse_duplicate_keys || open_.size() == options_.refuse_duplicate_keys_at_depth;
    if (refused && object.contains(key)) {
      return fail("duplicate key \"" + key + "\"");
    }
    slot_ = &object[key];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    return fail(ex.what());
  }

 private:
  bool fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason);
    return false;
  }

  // Places a finished value where the parser is: the root, the next array
  // element or the member whose key came last.
  Value* place(Value&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Value& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  bool put(Value&& value) {
    place(std::move(value));
    return true;
  }

  bool open(Value&& container) {
    if (open_.size() >= options_.max_depth) return fail("nesting too deep");
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  const ReadOptions& options_;
  Value root_;
  std::vector<Value*> open_;
  Value* slot_ = nullptr;
  std::string error_;
};

bool starts_with_bom(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

}  // namespace

Result<Value, ParseError> parse(std::string_view text, ReadOptions options) {
  // nlohmann skips a leading byte order mark; JSON text allows none.
  if (starts_with_bom(text)) return ParseError{"unexpected byte order mark"};
  try {
    ValueBuilder builder(options);
    if (!Value::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true, false)) {
      return ParseError{builder.error().empty() ? "unreadable JSON text" : builder.error()};
    }
    // Tagged: Value converts from almost anything, the error type included.
    return Result<Value, ParseError>(boost::system::in_place_value, builder.take_root());
  } catch (const std::exception& ex) {
    return ParseError{ex.what()};
  }
}

std::string dump(const Value& value) {
  return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace tarn::json
