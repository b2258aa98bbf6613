// The tray's menu as built, what its items and the icon's clicks do, and the
// "update" item's changes reaching the tray only on the main thread.
#include "desktop/app/tray.hpp"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/app/tray_update_item.hpp"

namespace tarn::desktop {
namespace {

using framework::TrayIconEvent;
using framework::TrayMenuItem;

// The update item starts disabled with the up-to-date text, and the test of its changes further
// down relies on that starting point.
TEST(Tray, MenuItemsInOrderWithTheirLabelsAndStates) {
  const std::vector<TrayMenuItem> expected = {
      {"open", "Open Tarn", true},
      {"pair", "Pair a device", true},
      {"update", "Tarn is up to date", false},
      {"quit", "Quit Tarn", true},
  };
  EXPECT_EQ(tray_menu_items(), expected);
  EXPECT_EQ(kTrayId, "tarn");
  EXPECT_EQ(kTrayTooltip, "Tarn");
}

// Ids are matched exactly: another case, a trailing space, an empty id or an unknown one all give
// None rather than the nearest action.
TEST(Tray, EachItemIdHasItsAction) {
  const std::pair<const char*, TrayAction> cases[] = {
      {"open", TrayAction::ShowWindow},  {"pair", TrayAction::ShowWindowAndPair},
      {"update", TrayAction::InstallUpdate}, {"quit", TrayAction::Quit},
      {"Open", TrayAction::None},        {"quit ", TrayAction::None},
      {"", TrayAction::None},            {"settings", TrayAction::None},
  };
  for (const auto& [id, action] : cases) EXPECT_EQ(tray_menu_action(id), action) << "\"" << id << "\"";
}

// Walks all 5 × 3 × 2 = 30 combinations of kind, button and state. A press alone must do nothing,
// or one click would act twice, on the way down and again on release.
TEST(Tray, OnlyAReleasedLeftClickOnTheIconShowsTheWindow) {
  using Kind = TrayIconEvent::Kind;
  using Button = TrayIconEvent::Button;
  using State = TrayIconEvent::ButtonState;
  int shown = 0;
  for (Kind kind : {Kind::Click, Kind::DoubleClick, Kind::Enter, Kind::Move, Kind::Leave}) {
    for (Button button : {Button::Left, Button::Right, Button::Middle}) {
      for (State state : {State::Up, State::Down}) {
        const bool shows = kind == Kind::Click && button == Button::Left && state == State::Up;
        const TrayAction action = on_tray_icon_event(TrayIconEvent{kind, button, state});
        EXPECT_EQ(action, shows ? TrayAction::ShowWindow : TrayAction::None)
            << static_cast<int>(kind) << " " << static_cast<int>(button) << " " << static_cast<int>(state);
        shown += action == TrayAction::ShowWindow;
      }
    }
  }
  EXPECT_EQ(shown, 1);
}

// A tray that keeps its items and records which thread-side job touched it.
class RecordingTray final : public framework::Tray {
 public:
  explicit RecordingTray(std::vector<TrayMenuItem> items) : items_(std::move(items)) {}
  const std::string& id() const override { return id_; }
  std::vector<TrayMenuItem> items() const override { return items_; }
  // Label and enabled state are always written together, so a caller that wants to change one must
  // pass the other's current value. The call is counted even when no item has the id.
  bool set_item(std::string_view item_id, std::string label, bool enabled) override {
    ++changes;
    for (auto& each : items_) {
      if (each.id != item_id) continue;
      each.label = std::move(label);
      each.enabled = enabled;
      return true;
    }
    return false;
  }
  bool choose(std::string_view) override { return false; }
  void remove_files() override {}

  int changes = 0;

 private:
  std::string id_ = "tarn";
  std::vector<TrayMenuItem> items_;
};

TEST(Tray, UpdateItemChangesLandOnlyWhenTheMainThreadRunsThem) {
  RecordingTray tray(tray_menu_items());
  std::vector<std::function<void()>> main_thread;
  // In place of the main thread, jobs are collected in a vector and run by hand, so the test
  // decides when each change lands.
  TrayUpdateItem item(tray, "update", [&](std::function<void()> job) { main_thread.push_back(std::move(job)); });

  // True is returned although the change has only been queued.
  EXPECT_TRUE(item.set_text("Install Tarn 0.2.0"));
  EXPECT_TRUE(item.set_enabled(true));
  // Queued, not applied: the tray is untouched off the main thread.
  EXPECT_EQ(tray.changes, 0);
  EXPECT_EQ(tray.item("update")->label, "Tarn is up to date");
  ASSERT_EQ(main_thread.size(), 2u);

  // The first job changes the label alone and the item stays disabled until the second job runs.
  main_thread[0]();
  EXPECT_EQ(*tray.item("update"), (TrayMenuItem{"update", "Install Tarn 0.2.0", false}));
  main_thread[1]();
  EXPECT_EQ(*tray.item("update"), (TrayMenuItem{"update", "Install Tarn 0.2.0", true}));
  // Each keeps the other half as it is when it lands.
  item.set_enabled(false);
  // Both jobs are queued before either runs, so each must read the other half when it runs. Had
  // this one read it while being queued, it would have found the item still enabled and would undo
  // the disabling that lands just before it.
  item.set_text("Tarn is up to date");
  // Starts at 2 because the first two jobs have already run.
  for (std::size_t i = 2; i < main_thread.size(); ++i) main_thread[i]();
  EXPECT_EQ(*tray.item("update"), (TrayMenuItem{"update", "Tarn is up to date", false}));
  // The other items never change.
  EXPECT_EQ(tray.items()[0], (TrayMenuItem{"open", "Open Tarn", true}));
  EXPECT_EQ(tray.items()[3], (TrayMenuItem{"quit", "Quit Tarn", true}));
}

}  // namespace
}  // namespace tarn::desktop
