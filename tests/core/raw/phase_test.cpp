// The gameflow phase: its ordinals and texts, and every form it is read from.
#include "core/raw/phase.hpp"

#include <gtest/gtest.h>

#include "record_checks.hpp"

namespace tarn::core {
namespace {

using testing::json_of;

TEST(Phase, OrdinalsAndTexts) {
  struct Row {
    Phase phase;
    int ordinal;
    const char* text;
  };
  // The numbers are pinned one by one, so a phase inserted in the middle shifts the later ones and
  // fails here. Unknown stands last, at 14.
  const Row rows[] = {
      {Phase::None, 0, "None"},
      {Phase::Lobby, 1, "Lobby"},
      {Phase::Matchmaking, 2, "Matchmaking"},
      {Phase::CheckedIntoTournament, 3, "CheckedIntoTournament"},
      {Phase::ReadyCheck, 4, "ReadyCheck"},
      {Phase::ChampSelect, 5, "ChampSelect"},
      {Phase::GameStart, 6, "GameStart"},
      {Phase::FailedToLaunch, 7, "FailedToLaunch"},
      {Phase::InProgress, 8, "InProgress"},
      {Phase::Reconnect, 9, "Reconnect"},
      {Phase::WaitingForStats, 10, "WaitingForStats"},
      {Phase::PreEndOfGame, 11, "PreEndOfGame"},
      {Phase::EndOfGame, 12, "EndOfGame"},
      {Phase::TerminatedInError, 13, "TerminatedInError"},
      {Phase::Unknown, 14, "Unknown"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(static_cast<int>(row.phase), row.ordinal) << row.text;
    EXPECT_EQ(phase_name(row.phase), row.text);
    // The way back from the text: each name that phase_name gives must read as the same phase.
    auto read = json::read<Phase>(json::Value(row.text));
    ASSERT_TRUE(read) << row.text;
    EXPECT_EQ(*read, row.phase) << row.text;
  }
}

TEST(Phase, ReadsTextsAndSingleMemberObjects) {
  struct Case {
    const char* json;
    Phase phase;
  };
  // Names match exactly, with no folding of case and no trimming, and a text that matches nothing
  // reads as Unknown instead of failing. In the object form the single key is the name and its
  // value is null, so {"ReadyCheck":null} equals "ReadyCheck".
  const Case cases[] = {
      {R"("ChampSelect")", Phase::ChampSelect},
      {R"("champselect")", Phase::Unknown},
      {R"("CHAMPSELECT")", Phase::Unknown},
      {R"(" ChampSelect")", Phase::Unknown},
      {R"("")", Phase::Unknown},
      {R"("SomethingNewer")", Phase::Unknown},
      {R"({"ReadyCheck":null})", Phase::ReadyCheck},
      {R"({"Lobby":null})", Phase::Lobby},
      {R"({"SomethingNewer":null})", Phase::Unknown},
  };
  for (const Case& c : cases) {
    auto read = json::read<Phase>(json_of(c.json));
    // The assertion comes before the dereference below, and the error is looked at only when the
    // read failed.
    ASSERT_TRUE(read) << c.json << ": " << read.error().description;
    EXPECT_EQ(*read, c.phase) << c.json;
  }
}

TEST(Phase, OtherFormsFail) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Unlike an unfamiliar name, a wrong shape is an error. An object needs exactly one key, so none
  // and two give the same text, and that key's value must be null: even an empty object is refused
  // there. A bare null is no phase either.
  const Case cases[] = {
      {R"({"ReadyCheck":1})", "invalid type: integer `1`, expected unit"},
      {R"({"ReadyCheck":{}})", "invalid type: map, expected unit"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"Lobby":null,"None":null})", "invalid value: map, expected map with a single key"},
      {"3", "invalid type: integer `3`, expected string or map"},
      {"[]", "invalid type: sequence, expected string or map"},
      {R"(["Lobby"])", "invalid type: sequence, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::outcome<Phase>(json_of(c.json)), c.error) << c.json;
}

}  // namespace
}  // namespace tarn::core
