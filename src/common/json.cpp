// JSON text reading on nlohmann's SAX interface, so that nesting and repeated
// keys can be checked while the value is built, and writing that cannot throw.
#include "common/json.hpp"

#include <vector>

#include "common/json_sax.hpp"

namespace tarn::json {
namespace {

// Builds a Value from SAX events, refusing what the options forbid.
class ValueBuilder {
 public:
  explicit ValueBuilder(const ReadOptions& options) : options_(options) {}

  Value take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }
  const std::optional<std::string>& repeated_key() const { return repeated_key_; }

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
    const bool refused = (options_.refuse_duplicate_keys && refuses_duplicates_here()) ||
                         open_.size() == options_.refuse_duplicate_keys_at_depth;
    if (refused && object.contains(key)) {
      repeated_key_ = key;
      return fail("duplicate key \"" + key + "\"");
    }
    slot_ = &object[key];
    if (tracks_key_path()) last_key_ = key;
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
    const bool in_object = !open_.empty() && open_.back()->is_object();
    open_.push_back(place(std::move(container)));
    if (tracks_key_path()) added_key_.push_back(push_key_path(in_object));
    return true;
  }

  bool close() {
    open_.pop_back();
    if (tracks_key_path()) {
      if (added_key_.back()) key_path_.pop_back();
      added_key_.pop_back();
    }
    return true;
  }

  bool tracks_key_path() const { return options_.refuse_duplicate_keys && options_.refuse_duplicate_keys_in; }

  // A container that is an object's member adds its key to the path.
  bool push_key_path(bool in_object) {
    if (!in_object) return false;
    key_path_.push_back(last_key_);
    return true;
  }

  bool refuses_duplicates_here() const {
    return !options_.refuse_duplicate_keys_in || options_.refuse_duplicate_keys_in(key_path_);
  }

  const ReadOptions& options_;
  Value root_;
  std::vector<Value*> open_;
  Value* slot_ = nullptr;
  std::string last_key_;
  // The keys leading to the innermost open container, and for each open
  // container whether it added one.
  std::vector<std::string> key_path_;
  std::vector<bool> added_key_;
  std::string error_;
  std::optional<std::string> repeated_key_;
};

}  // namespace

Result<Value, ParseError> parse(std::string_view text, ReadOptions options) {
  ValueBuilder builder(options);
  if (auto error = detail::sax_parse_text(text, builder)) {
    error->repeated_key = builder.repeated_key();
    return std::move(*error);
  }
  // Spelled out: where a Value converts implicitly, it could also make a ParseError.
  return Result<Value, ParseError>(boost::system::in_place_value, builder.take_root());
}

std::string dump(const Value& value) {
  return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace tarn::json
