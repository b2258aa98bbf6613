// Reading commands: the tag in both forms, the fields of every variant, the
// exact error texts, and hostile values.
#include "core/commands/command_reader.hpp"

#include <gtest/gtest.h>

#include "command_test_support.hpp"
#include "common/doc_read.hpp"
#include "core/commands/command_fields.hpp"

namespace tarn::core {
namespace {

using namespace commands;
using testing::command_error;
using testing::read_command;

// Each table row pairs a JSON text with the command it must read as, or with the error text it
// must give. expect_reads and expect_errors send the rows through read_command and command_error,
// which parse first and then call the reader. Two tests go beyond plain rows: one checks each
// variant in object, array and index form against the variant order, and one damages texts byte by
// byte and asks only that a failure carries a text. The list below ends every unknown-name message
// and follows the variant order, so a new command must be inserted here at its own position.
const std::string kAllNames =
    "`create_lobby`, `create_custom_lobby`, `leave_lobby`, `set_positions`, `set_party_type`, "
    "`set_member_can_invite`, `kick`, `promote`, `accept_invite`, `decline_invite`, `add_bot`, `remove_bot`, "
    "`start_custom_game`, `invite`, `invite_by_riot_id`, `set_slot_position`, `set_slot_champion`, "
    "`set_slot_spells`, `send_chat`, `start_queue`, `cancel_queue`, `accept_ready_check`, `decline_ready_check`, "
    "`select_champion`, `lock_in`, `set_spells`, `set_skin`, `swap`, `bench_swap`, `reroll`, `select_rune_page`, "
    "`save_rune_page`, `reconnect_to_game`, `play_again`";

// A text that must read, with the command it must equal. The name is only printed when a check
// fails.
struct ReadCase {
  const char* name;
  std::string text;
  Command command;
};

// A text that must parse as JSON and still be refused as a command. The error is compared whole,
// so changing one character of a message breaks its row.
struct ErrorCase {
  const char* name;
  std::string text;
  std::string error;
};

// The checks are non-fatal, so one bad row does not hide the rows after it. A text that does not
// read has already failed the test inside read_command, which then returns a default Command; the
// comparisons here may add more failures for the same row.
void expect_reads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    const Command command = read_command(c.text);
    // Comparing names first makes a wrong variant easy to see, since this check prints both names
    // while the equality check prints only the row and its text.
    EXPECT_EQ(command_name(command), command_name(c.command)) << c.name;
    EXPECT_TRUE(command == c.command) << c.name << ": " << c.text;
  }
}

void expect_errors(const std::vector<ErrorCase>& cases) {
  // command_error returns an empty string for a text that reads. No row expects an empty error, so
  // a command accepted by mistake fails its row.
  for (const ErrorCase& c : cases) EXPECT_EQ(command_error(c.text), c.error) << c.name << ": " << c.text;
}

// The tag may stand anywhere in an object but must be the first element of an array, and in both
// forms it may be a name or an index. Index 6 is `kick`, counting `create_lobby` as 0. Variants
// without fields ignore all other object entries, even ones named like another command's field.
TEST(DeserializeCommand, TagInBothForms) {
  expect_reads({
      {"unit variant by name", R"({"cmd":"start_queue"})", StartQueue{}},
      {"tag after the fields", R"({"summoner_id":42,"cmd":"kick"})", Kick{42}},
      {"tag by index", R"({"cmd":6,"summoner_id":1})", Kick{1}},
      {"first and last index", R"([0,420])", CreateLobby{420}},
      {"last index", R"({"cmd":33})", PlayAgain{}},
      {"unit variant ignores every entry", R"({"cmd":"reroll","champion_id":[1,2,3]})", Reroll{}},
      {"unit variant ignores a declared-looking field", R"({"cmd":"lock_in","champion_id":7})", LockIn{}},
      {"unit variant, array form", R"(["reroll"])", Reroll{}},
      {"struct variant, array form", R"(["kick",42])", Kick{42}},
  });
  // The rows fix which error wins when a text has several. A tag is judged as soon as it is met,
  // so `nope` is reported before the second `cmd`; but the object is searched for tags before its
  // fields are judged, so a repeated tag beats a bad `summoner_id` in front of it. Indexes run
  // from 0 to 33: 34 is a bad value, while -1 is a bad type. Array lengths leave out the tag, so
  // `["reroll",1]` has length 1.
  expect_errors({
      {"no tag", R"({"summoner_id":42})", "missing field `cmd`"},
      {"empty object", R"({})", "missing field `cmd`"},
      {"empty array", R"([])", "missing field `cmd`"},
      {"tag key is case-sensitive", R"({"Cmd":"kick","summoner_id":42})", "missing field `cmd`"},
      {"tag twice", R"({"cmd":"kick","cmd":"promote","summoner_id":1})", "duplicate field `cmd`"},
      {"same tag twice", R"({"cmd":"kick","cmd":"kick","summoner_id":1})", "duplicate field `cmd`"},
      {"tag twice wins over a bad field before it", R"({"summoner_id":true,"cmd":"kick","cmd":"kick"})",
       "duplicate field `cmd`"},
      {"bad first tag wins over the repetition", R"({"cmd":"nope","cmd":"kick"})",
       "unknown variant `nope`, expected one of " + kAllNames},
      {"names are case-sensitive", R"({"cmd":"Kick"})", "unknown variant `Kick`, expected one of " + kAllNames},
      {"unknown name in the array form", R"(["Kick",1])", "unknown variant `Kick`, expected one of " + kAllNames},
      {"name shown unescaped", "{\"cmd\":\"e\\u0301\\\"\"}",
       "unknown variant `e\xCC\x81\"`, expected one of " + kAllNames},
      {"index past the end", R"({"cmd":34})", "invalid value: integer `34`, expected variant index 0 <= i < 34"},
      {"index past the end, array form", R"([18446744073709551615])",
       "invalid value: integer `18446744073709551615`, expected variant index 0 <= i < 34"},
      {"negative index", R"({"cmd":-1})", "invalid type: integer `-1`, expected variant identifier"},
      {"null tag", R"({"cmd":null})", "invalid type: null, expected variant identifier"},
      {"float tag", R"({"cmd":6.0})", "invalid type: floating point `6.0`, expected variant identifier"},
      {"boolean tag", R"({"cmd":true})", "invalid type: boolean `true`, expected variant identifier"},
      {"array tag", R"({"cmd":["kick"]})", "invalid type: sequence, expected variant identifier"},
      {"object tag", R"([{"cmd":"kick"},1])", "invalid type: map, expected variant identifier"},
      {"number as the command", "5", "invalid type: integer `5`, expected internally tagged enum Command"},
      {"string as the command", R"("leave_lobby")",
       "invalid type: string \"leave_lobby\", expected internally tagged enum Command"},
      {"string with a combining mark as the command", "\"e\\u0301\\t\"",
       "invalid type: string \"e\\u{301}\\t\", expected internally tagged enum Command"},
      {"null as the command", "null", "invalid type: null, expected internally tagged enum Command"},
      {"float as the command", "1e16", "invalid type: floating point `1e+16`, expected internally tagged enum Command"},
      {"unit variant with elements", R"(["reroll",1])", "invalid length 1, expected 0 elements in sequence"},
      {"unit variant with two elements", R"(["leave_lobby",null,{}])",
       "invalid length 2, expected 0 elements in sequence"},
      {"struct variant without elements", R"(["kick"])",
       "invalid length 0, expected struct variant Command::Kick with 1 element"},
  });
}

// Covers what the fields add once the tag is known: unknown entries are skipped, entry order in an
// object is free, and array elements follow the declared field order. Empty strings, a negative
// champion id and team 0 all read, because the reader checks types and ranges and leaves the
// game's rules to the command itself.
TEST(DeserializeCommand, FieldsOfStructVariants) {
  expect_reads({
      {"unknown entry skipped whatever its value", R"({"cmd":"create_lobby","queue_id":420,"note":[1,{"x":null}]})",
       CreateLobby{420}},
      {"empty string", R"({"cmd":"invite","puuid":""})", Invite{""}},
      {"array form", R"(["set_spells",4,14])", SetSpells{4, 14}},
      {"array form of five fields", R"(["create_custom_lobby",1,"n","p",5,"AllAllowed"])",
       CreateCustomLobby{1, "n", "p", 5, "AllAllowed"}},
      {"negative id and zero team", R"({"cmd":"add_bot","champion_id":-1,"difficulty":"","team":0})",
       AddBot{-1, "", 0}},
      {"largest u8", R"({"cmd":"set_slot_champion","slot":255,"champion_id":1})", SetSlotChampion{255, 1}},
      {"entries in any order", R"({"action":"accept","id":7,"cmd":"swap","kind":"trade"})",
       Swap{SwapKind::Trade, 7, SwapAction::Accept}},
  });
  // Object entries are judged in text order, so with `spell2` before `spell1` the bad `spell2` is
  // reported. Absent fields are looked for afterwards in declared order, so a swap without its
  // kind names `kind`. In arrays each element is judged before the length: `["add_bot","x"]` fails
  // on the string, not on having one element of three. A number outside an unsigned range, such as
  // 256 or -1 for u8, is a bad value; null or a boolean is a bad type.
  expect_errors({
      {"field twice, equal values", R"({"cmd":"kick","summoner_id":5,"summoner_id":5})",
       "duplicate field `summoner_id`"},
      {"bad value before the repetition", R"({"cmd":"kick","summoner_id":true,"summoner_id":5})",
       "invalid type: boolean `true`, expected u64"},
      {"no fields", R"({"cmd":"set_member_can_invite"})", "missing field `summoner_id`"},
      {"second field missing", R"({"cmd":"set_member_can_invite","summoner_id":1})", "missing field `allowed`"},
      {"first missing in declared order", R"({"cmd":"swap","action":"accept","id":7})", "missing field `kind`"},
      {"first missing of five", R"({"cmd":"create_custom_lobby","name":"x"})", "missing field `preset_id`"},
      {"field names are exact", R"({"cmd":"create_lobby","queueId":420})", "missing field `queue_id`"},
      {"null is a wrong type", R"({"cmd":"send_chat","body":null})", "invalid type: null, expected a string"},
      {"integer for a boolean", R"({"cmd":"set_party_type","open":1})", "invalid type: integer `1`, expected a boolean"},
      {"u8 out of range", R"({"cmd":"set_slot_spells","slot":300,"spell1":4,"spell2":14})",
       "invalid value: integer `300`, expected u8"},
      {"u8 just out of range", R"({"cmd":"set_slot_champion","slot":256,"champion_id":1})",
       "invalid value: integer `256`, expected u8"},
      {"negative u8", R"({"cmd":"set_slot_champion","slot":-1,"champion_id":1})",
       "invalid value: integer `-1`, expected u8"},
      {"null for i64", R"({"cmd":"select_rune_page","page_id":null})", "invalid type: null, expected i64"},
      {"first bad entry wins", R"({"cmd":"set_spells","spell2":-1,"spell1":"x"})",
       "invalid value: integer `-1`, expected u32"},
      {"too few elements", R"(["set_spells",4])",
       "invalid length 1, expected struct variant Command::SetSpells with 2 elements"},
      {"too few of three", R"(["add_bot",1])", "invalid length 1, expected struct variant Command::AddBot with 3 elements"},
      {"none of one", R"(["create_lobby"])",
       "invalid length 0, expected struct variant Command::CreateLobby with 1 element"},
      {"too many elements", R"(["set_spells",4,14,0])", "invalid length 3, expected 2 elements in sequence"},
      {"too many for one field", R"(["kick",1,2])", "invalid length 2, expected 1 element in sequence"},
      {"bad element before the length", R"(["add_bot","x"])", "invalid type: string \"x\", expected i32"},
      {"bad first of five", R"(["create_custom_lobby",true,"n","p",5,"x"])",
       "invalid type: boolean `true`, expected i32"},
      {"bad element before too many", R"(["kick",-5,1])", "invalid value: integer `-5`, expected u64"},
      {"position field", R"({"cmd":"set_positions","first":"TOP","second":"fill"})",
       "unknown variant `TOP`, expected one of `top`, `jungle`, `middle`, `bottom`, `utility`, `fill`, `unselected`"},
      {"rune page field", R"({"cmd":"save_rune_page","page":5})", "invalid type: integer `5`, expected struct RunePage"},
  });
  // Only the command reader's split reaches a variant's field reader, but a
  // field reader given a scalar refuses it in the same form.
  const auto five = json::parse_document("5");
  EXPECT_EQ(json::read_doc<Kick>(five->root()).error().description,
            "invalid type: integer `5`, expected struct variant Command::Kick");
}

// Reads each command three ways: as an object, as an array with its name, and as an array with its
// index. Many rows use the limits of a field's type, such as 18446744073709551615 for u64 and
// -2147483648 for i32, so that a narrower type or a detour through floating point would show up.
TEST(DeserializeCommand, EveryVariantInBothForms) {
  // The negative id and the repeated perk 8005 show that the reader keeps both as given. The array
  // row of `save_rune_page` lists the same values in declared order, so this page, the object text
  // and that row must change together.
  const RunePage page{-3, "Page", 8000, 8100, {8005, 9111, 8005}, true};
  const char* const page_object =
      R"({"id":-3,"name":"Page","primary_style":8000,"sub_style":8100,"perks":[8005,9111,8005],"editable":true})";
  // Both texts must give the same command. An enum value inside them may be a plain string or an
  // object with one key, as in `{"unselected":null}` and `{"unselected":{}}`.
  struct Case {
    std::string object;
    std::string array;
    Command command;
  };
  // Rows stand in variant order, because the loop below uses a row's position as the index of its
  // command. Insert a new command's row at the place its variant has.
  const std::vector<Case> cases = {
      {R"({"cmd":"create_lobby","queue_id":-420})", R"(["create_lobby",-420])", CreateLobby{-420}},
      {R"({"cmd":"create_custom_lobby","preset_id":1,"name":"My game","password":"","team_size":5,"spectator_policy":"AllAllowed"})",
       R"(["create_custom_lobby",1,"My game","",5,"AllAllowed"])", CreateCustomLobby{1, "My game", "", 5, "AllAllowed"}},
      {R"({"cmd":"leave_lobby"})", R"(["leave_lobby"])", LeaveLobby{}},
      {R"({"cmd":"set_positions","first":"jungle","second":{"unselected":null}})",
       R"(["set_positions","jungle",{"unselected":{}}])", SetPositions{Position::Jungle, Position::Unselected}},
      {R"({"cmd":"set_party_type","open":true})", R"(["set_party_type",true])", SetPartyType{true}},
      {R"({"cmd":"set_member_can_invite","summoner_id":18446744073709551615,"allowed":false})",
       R"(["set_member_can_invite",18446744073709551615,false])",
       SetMemberCanInvite{18446744073709551615u, false}},
      {R"({"cmd":"kick","summoner_id":42})", R"(["kick",42])", Kick{42}},
      {R"({"cmd":"promote","summoner_id":0})", R"(["promote",0])", Promote{0}},
      {R"({"cmd":"accept_invite","invitation_id":"inv-1"})", R"(["accept_invite","inv-1"])", AcceptInvite{"inv-1"}},
      {R"({"cmd":"decline_invite","invitation_id":"inv-2"})", R"(["decline_invite","inv-2"])", DeclineInvite{"inv-2"}},
      {R"({"cmd":"add_bot","champion_id":22,"difficulty":"MEDIUM","team":200})", R"(["add_bot",22,"MEDIUM",200])",
       AddBot{22, "MEDIUM", 200}},
      {R"({"cmd":"remove_bot","uuid":"b-1"})", R"(["remove_bot","b-1"])", RemoveBot{"b-1"}},
      {R"({"cmd":"start_custom_game"})", R"(["start_custom_game"])", StartCustomGame{}},
      {R"({"cmd":"invite","puuid":"p-1"})", R"(["invite","p-1"])", Invite{"p-1"}},
      {R"({"cmd":"invite_by_riot_id","game_name":"Fa\u00efl","tag_line":"EUW"})",
       R"(["invite_by_riot_id","Fa\u00efl","EUW"])", InviteByRiotId{"Fa\xC3\xAFl", "EUW"}},
      {R"({"cmd":"set_slot_position","slot":1,"position":"utility"})", R"(["set_slot_position",1,"utility"])",
       SetSlotPosition{1, Position::Utility}},
      {R"({"cmd":"set_slot_champion","slot":0,"champion_id":-1})", R"(["set_slot_champion",0,-1])",
       SetSlotChampion{0, -1}},
      {R"({"cmd":"set_slot_spells","slot":1,"spell1":4,"spell2":4294967295})",
       R"(["set_slot_spells",1,4,4294967295])", SetSlotSpells{1, 4, 4294967295u}},
      {R"({"cmd":"send_chat","body":"gl hf\n"})", R"(["send_chat","gl hf\n"])", SendChat{"gl hf\n"}},
      {R"({"cmd":"start_queue"})", R"(["start_queue"])", StartQueue{}},
      {R"({"cmd":"cancel_queue"})", R"(["cancel_queue"])", CancelQueue{}},
      {R"({"cmd":"accept_ready_check"})", R"(["accept_ready_check"])", AcceptReadyCheck{}},
      {R"({"cmd":"decline_ready_check"})", R"(["decline_ready_check"])", DeclineReadyCheck{}},
      {R"({"cmd":"select_champion","champion_id":2147483647})", R"(["select_champion",2147483647])",
       SelectChampion{2147483647}},
      {R"({"cmd":"lock_in"})", R"(["lock_in"])", LockIn{}},
      {R"({"cmd":"set_spells","spell1":4,"spell2":14})", R"(["set_spells",4,14])", SetSpells{4, 14}},
      {R"({"cmd":"set_skin","skin_id":-2147483648})", R"(["set_skin",-2147483648])", SetSkin{-2147483648}},
      {R"({"cmd":"swap","kind":"pick_order","id":-9223372036854775808,"action":"cancel"})",
       R"(["swap",{"pick_order":null},-9223372036854775808,"cancel"])",
       Swap{SwapKind::PickOrder, INT64_MIN, SwapAction::Cancel}},
      {R"({"cmd":"bench_swap","champion_id":51})", R"(["bench_swap",51])", BenchSwap{51}},
      {R"({"cmd":"reroll"})", R"(["reroll"])", Reroll{}},
      {R"({"cmd":"select_rune_page","page_id":9223372036854775807})", R"(["select_rune_page",9223372036854775807])",
       SelectRunePage{INT64_MAX}},
      {std::string(R"({"cmd":"save_rune_page","page":)") + page_object + "}",
       R"(["save_rune_page",[-3,"Page",8000,8100,[8005,9111,8005],true]])", SaveRunePage{page}},
      {R"({"cmd":"reconnect_to_game"})", R"(["reconnect_to_game"])", ReconnectToGame{}},
      {R"({"cmd":"play_again"})", R"(["play_again"])", PlayAgain{}},
  };
  // This check is fatal: with a row too few or too many, positions and indexes would no longer
  // match and the loop would report errors that only repeat this one. It also makes a command
  // without a row fail the test.
  ASSERT_EQ(cases.size(), kCommandNames.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Ties the row's position to the variant's index, which the by-index text below depends on.
    // Reordering the variants changes what a numeric tag means, and this line reports it.
    EXPECT_EQ(c.command.index(), i) << c.object;
    EXPECT_TRUE(read_command(c.object) == c.command) << c.object;
    EXPECT_TRUE(read_command(c.array) == c.command) << c.array;
    // The same command by index.
    std::string by_index = c.array;
    // Replaces the quoted name after the opening bracket with the row number. With a comma the
    // replaced part ends just before it: `["kick",42]` has its comma at 7, so 6 characters go and
    // `[6,42]` remains. Without one, everything between the brackets goes: `["leave_lobby"]`
    // becomes `[2]`.
    by_index.replace(1, by_index.find(',') == std::string::npos ? by_index.size() - 2 : by_index.find(',') - 1,
                     std::to_string(i));
    EXPECT_TRUE(read_command(by_index) == c.command) << by_index;
  }
}

// Large or deep input must end in the same short, exact error as small input. Only an unknown name
// is repeated in full, whatever its length.
TEST(DeserializeCommand, HostileValuesGiveOneErrorText) {
  // Builds a list of 100001 elements. The expected error names only the kind of value, so its text
  // does not grow with the list.
  std::string wide_list = "[1";
  for (int i = 0; i < 100000; ++i) wide_list += ",1";
  wide_list += "]";
  // Adds 50000 entries with distinct keys, `k0` to `k49999`. None is a field of `kick`, so all are
  // skipped and the first thing to report is the absent `summoner_id`.
  std::string many_entries = R"({"cmd":"kick")";
  for (int i = 0; i < 50000; ++i) many_entries += ",\"k" + std::to_string(i) + "\":[{}]";
  many_entries += "}";
  // The 126 arrays inside the object make 127 levels of nesting, which parsing must still accept.
  // The entry belongs to a command without fields, so its value is ignored.
  std::string deep_ignored = R"({"cmd":"leave_lobby","x":)" + std::string(126, '[') + std::string(126, ']') + "}";
  // A name of 1048576 characters, expected back uncut in the error text.
  const std::string long_name(1 << 20, 'x');

  expect_reads({{"deep but allowed value in an ignored entry", deep_ignored, LeaveLobby{}}});
  expect_errors({
      {"wide list for an integer", R"({"cmd":"kick","summoner_id":)" + wide_list + "}",
       "invalid type: sequence, expected u64"},
      {"many unknown entries", many_entries, "missing field `summoner_id`"},
      {"huge unknown name", R"({"cmd":")" + long_name + "\"}",
       "unknown variant `" + long_name + "`, expected one of " + kAllNames},
      {"float far out of range", R"({"cmd":"kick","summoner_id":1e308})",
       "invalid type: floating point `1e+308`, expected u64"},
  });
  // Nesting beyond the limit never reaches the reader: parsing refuses it.
  EXPECT_FALSE(json::parse_document(R"({"cmd":"kick","summoner_id":)" + std::string(100000, '[')));
}

TEST(DeserializeCommand, DamagedCommandsNeverThrow) {
  // Every prefix of a few commands, and each with every byte replaced by a
  // handful of JSON punctuation bytes: whatever parses must read or fail
  // with a text.
  const std::string texts[] = {
      R"({"cmd":"save_rune_page","page":{"id":1,"name":"P","primary_style":8000,"sub_style":8100,"perks":[1,2],"editable":false}})",
      R"(["swap",{"trade":{}},7,"accept"])",
      R"({"cmd":"create_custom_lobby","preset_id":1,"name":"n","password":"p","team_size":5,"spectator_policy":"x"})",
  };
  // Counts the variants that parsed and so reached the reader; the check at the end relies on it.
  int read = 0;
  for (const std::string& text : texts) {
    std::vector<std::string> variants;
    // The bound is inclusive, so the list runs from the empty text to the whole, undamaged one.
    for (std::size_t i = 0; i <= text.size(); ++i) variants.push_back(text.substr(0, i));
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Ten replacements for each byte. The second text has 32 bytes, which gives 33 prefixes and
      // 320 damaged copies, 353 variants in all. Some copies equal the original, where a byte is
      // replaced by itself.
      for (const char replacement : {'[', ']', '{', '}', ',', ':', '"', '0', '-', 'n'}) {
        // Starts from a fresh copy each time, so that a variant differs from the original in at
        // most one byte.
        std::string damaged = text;
        damaged[i] = replacement;
        variants.push_back(std::move(damaged));
      }
    }
    for (const std::string& variant : variants) {
      const auto document = json::parse_document(variant);
      // Refusing broken JSON is the parser's job; only texts that parse say anything about the
      // reader.
      if (!document) continue;
      ++read;
      // An exception escaping from here fails the test. A variant that still reads is accepted
      // without looking at the command, since a changed digit or letter can leave a valid one.
      const auto command = deserialize_command(document->root());
      if (!command) {
        EXPECT_FALSE(command.error().description.empty()) << variant;
      }
    }
  }
  // Without this the test would pass even if the parser refused every variant and the reader never
  // ran.
  EXPECT_GT(read, 100);
}

}  // namespace
}  // namespace tarn::core
