// The command reader: the tag picks the variant, whose field table reads the
// rest of the command.
#include "core/commands/command_reader.hpp"

#include <array>
#include <optional>
#include <utility>

#include "common/doc_read.hpp"
#include "core/commands/command_fields.hpp"

namespace tarn::core {
namespace {

using json::DocRange;
using json::DocValue;
using json::ReadError;

constexpr std::string_view kTag = "cmd";

// The rest of the command, once the tag has been taken out of it.
enum class BodyForm { entries, elements };

template <std::size_t Index>
Result<Command, ReadError> read_variant(DocRange body, BodyForm form) {
  using Reader = json::DocReader<std::variant_alternative_t<Index, Command>>;
  auto variant = form == BodyForm::entries ? Reader::read_entries(body) : Reader::read_elements(body);
  if (!variant) return std::move(variant.error());
  return Command(std::in_place_index<Index>, std::move(*variant));
}

using VariantReader = Result<Command, ReadError> (*)(DocRange, BodyForm);

// The field reader of each variant, by index.
constexpr auto kVariantReaders = []<std::size_t... Index>(std::index_sequence<Index...>) {
  return std::array<VariantReader, sizeof...(Index)>{&read_variant<Index>...};
}(std::make_index_sequence<std::variant_size_v<Command>>{});

Result<Command, ReadError> read_object_form(DocValue object) {
  // The tag is read as soon as it is met, so that a bad name wins over a
  // later repeated tag, and both over any problem in the fields.
  std::optional<std::size_t> variant;
  for (const DocValue entry : object.children()) {
    if (entry.key() != kTag) continue;
    if (variant) return json::duplicate_field(kTag);
    auto index = json::read_variant_identifier(entry, kCommandNames);
    if (!index) return std::move(index.error());
    variant = *index;
  }
  if (!variant) return json::missing_field(kTag);
  return kVariantReaders[*variant](object.children(), BodyForm::entries);
}

Result<Command, ReadError> read_array_form(DocValue array) {
  const DocRange elements = array.children();
  if (elements.empty()) return json::missing_field(kTag);
  auto index = json::read_variant_identifier(*elements.begin(), kCommandNames);
  if (!index) return std::move(index.error());
  return kVariantReaders[*index](elements.without_first(), BodyForm::elements);
}

}  // namespace

Result<Command, ReadError> deserialize_command(DocValue value) {
  if (value.is_object()) return read_object_form(value);
  if (value.is_array()) return read_array_form(value);
  return json::invalid_type(value, "internally tagged enum Command");
}

Result<std::uint8_t, ReadError> content_to_u8(DocValue value) { return json::read_doc<std::uint8_t>(value); }
Result<std::int32_t, ReadError> content_to_i32(DocValue value) { return json::read_doc<std::int32_t>(value); }
Result<std::uint32_t, ReadError> content_to_u32(DocValue value) { return json::read_doc<std::uint32_t>(value); }
Result<std::uint64_t, ReadError> content_to_u64(DocValue value) { return json::read_doc<std::uint64_t>(value); }
Result<std::int64_t, ReadError> content_to_i64(DocValue value) { return json::read_doc<std::int64_t>(value); }
Result<bool, ReadError> content_to_bool(DocValue value) { return json::read_doc<bool>(value); }
Result<std::string, ReadError> content_to_string(DocValue value) { return json::read_doc<std::string>(value); }
Result<std::vector<std::uint32_t>, ReadError> content_to_id_list(DocValue value) {
  return json::read_doc<std::vector<std::uint32_t>>(value);
}
Result<Position, ReadError> deserialize_position(DocValue value) { return json::read_doc<Position>(value); }
Result<SwapKind, ReadError> deserialize_swap_kind(DocValue value) { return json::read_doc<SwapKind>(value); }
Result<SwapAction, ReadError> deserialize_swap_action(DocValue value) { return json::read_doc<SwapAction>(value); }
Result<RunePage, ReadError> deserialize_rune_page(DocValue value) { return json::read_doc<RunePage>(value); }

}  // namespace tarn::core
