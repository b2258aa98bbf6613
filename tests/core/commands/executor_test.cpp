// perform_command's dispatch: the commands whose handlers are still to come
// answer "not implemented" and send nothing, whatever the State.
#include "core/commands/executor.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "support/sample_state.hpp"

namespace tarn::core::testing {
namespace {

using namespace tarn::core::commands;

TEST(PerformCommand, PendingFamiliesAnswerNotImplemented) {
  const Command pending[] = {
      CreateCustomLobby{0, "name", "", 5, "AllAllowed"},
      AddBot{1, "EASY", 1},
      RemoveBot{"bot-uuid-1"},
      StartCustomGame{},
      SetSlotPosition{0, Position::Top},
      SetSlotChampion{0, 1},
      SetSlotSpells{0, 4, 14},
      SelectRunePage{55},
      SaveRunePage{RunePage{55, "Mid", 8100, 8300, {8112}, true}},
      ReconnectToGame{},
      PlayAgain{},
  };
  CommandHarness harness;
  for (const Command& command : pending) {
    const Outcome outcome = harness.run(tarn::testing::sample_state(), command);
    EXPECT_EQ(outcome.result, "internal: not implemented") << kCommandNames[command.index()];
    EXPECT_TRUE(outcome.requests.empty()) << kCommandNames[command.index()];
  }
}

}  // namespace
}  // namespace tarn::core::testing
