// The program's tray as a tray host sees it on the private session bus: the
// exported menu (dbusmenu) and the status item's properties, read and clicked
// with busctl.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarn::testing {

struct BusMenuItem {
  int id = 0;  // the bus's own number for the item
  std::string label;
  bool enabled = false;
};

class TrayBus {
 public:
  // Finds the bus of the process `pid` and its connection there, waiting up
  // to `timeout` for the tray "tarn" to be exported; throws when it is not.
  TrayBus(int pid, std::chrono::milliseconds timeout);

  // The menu's items, top to bottom.
  std::vector<BusMenuItem> menu();
  // Clicks the item as a tray host does; returns once the program has taken it.
  void click(int item_id);
  // A text property of the status item ("IconName", "Title", "Id").
  std::string property(const std::string& name);

 private:
  nlohmann::json busctl(std::vector<std::string> arguments);

  std::string address_;
  std::string name_;
};

}  // namespace tarn::testing
