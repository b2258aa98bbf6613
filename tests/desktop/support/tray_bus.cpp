/*
 * Reads and clicks the program's tray menu from outside, over the private session bus the program
 * runs on. The constructor takes the bus address from the process's environment, then polls until
 * it has found the program's connection and its menu answers; the other methods rely on the
 * address and connection name it stored. Each request is a separate busctl run, where a null
 * answer stands for failure, which the public methods turn into exceptions.
 */
#include "desktop/support/tray_bus.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "desktop/support/child_process.hpp"

namespace tarn::testing {
namespace {

constexpr const char* kItemPath = "/org/ayatana/NotificationItem/tarn";
constexpr const char* kMenuPath = "/org/ayatana/NotificationItem/tarn/Menu";

// The entries in /proc's environ are separated by null bytes, hence the binary read and the search
// for '\0'. `pid` must be a process started inside the bus session, as the program is and the bus
// runner is not. A file that cannot be read gives an empty text and ends in the exception.
std::string bus_address_of(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string environment((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string key = "DBUS_SESSION_BUS_ADDRESS=";
  std::size_t start = 0;
  while (start < environment.size()) {
    const std::size_t end = environment.find('\0', start);
    const std::string entry = environment.substr(start, end - start);
    if (entry.rfind(key, 0) == 0) return entry.substr(key.size());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  throw std::runtime_error("the program has no session bus");
}

}  // namespace

TrayBus::TrayBus(int pid, std::chrono::milliseconds timeout) : address_(bus_address_of(pid)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // "NAME PID PROCESS ..." per connection; the program's is a unique name.
    std::istringstream lines(busctl({"list", "--no-legend", "--unique"}).get<std::string>());
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string name;
      std::string owner;
      fields >> name >> owner;
      // With several connections from the same process, the last one listed wins.
      if (owner == std::to_string(pid)) name_ = name;
    }
    // Having a connection does not mean the menu is exported yet, so this asks for the root item
    // alone (parent 0, depth 0, no property names) as a probe.
    if (!name_.empty() && !busctl({"call", name_, kMenuPath, "com.canonical.dbusmenu", "GetLayout", "iias", "--", "0",
                                    "0", "0"})
                              .is_null()) {
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error("no tray on the program's bus");
    // The indicator exports itself once its bus connection is made.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::vector<BusMenuItem> TrayBus::menu() {
  // Parent 0 with depth -1 asks for the whole tree, and "2" is the count of property names that
  // follow. The "--" keeps busctl from reading -1 as an option.
  const auto layout = busctl({"call", name_, kMenuPath, "com.canonical.dbusmenu", "GetLayout", "iias", "--", "0", "-1",
                              "2", "label", "enabled"});
  if (layout.is_null()) throw std::runtime_error("GetLayout failed");
  // {"type":"u(ia{sv}av)","data":[revision,[id,{props},[children as variants]]]}
  std::vector<BusMenuItem> items;
  // data[1] is the root item and its element 2 the children. Only these direct children are
  // listed, without any submenu entries.
  for (const auto& child : layout["data"][1][2]) {
    const auto& node = child["data"];
    BusMenuItem item;
    item.id = node[0].get<int>();
    item.label = node[1]["label"]["data"].get<std::string>();
    // The menu protocol leaves out properties that have their default value, so a missing
    // "enabled" means true.
    item.enabled = node[1].contains("enabled") ? node[1]["enabled"]["data"].get<bool>() : true;
    items.push_back(std::move(item));
  }
  return items;
}

void TrayBus::click(int item_id) {
  // The arguments follow the signature "isvu": the item id, the event name, a variant given as its
  // type "i" and value 0, and a timestamp of 0.
  const auto answer = busctl({"call", name_, kMenuPath, "com.canonical.dbusmenu", "Event", "isvu", "--",
                              std::to_string(item_id), "clicked", "i", "0", "0"});
  if (answer.is_null()) throw std::runtime_error("the click was refused");
}

std::string TrayBus::property(const std::string& name) {
  const auto value = busctl({"get-property", name_, kItemPath, "org.kde.StatusNotifierItem", name});
  if (value.is_null()) throw std::runtime_error("no property " + name);
  return value["data"].get<std::string>();
}

// The JSON answer of a call (an answer without values as {}), the plain
// output of "list" as a string, or null when busctl failed.
nlohmann::json TrayBus::busctl(std::vector<std::string> arguments) {
  const bool listing = arguments.front() == "list";
  std::vector<std::string> argv = {"busctl", "--user", "--no-pager"};
  if (!listing) argv.push_back("--json=short");
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto environment = own_environment();
  // Makes --user reach the program's private bus and not the tester's.
  environment["DBUS_SESSION_BUS_ADDRESS"] = address_;
  ChildProcess tool(std::move(argv), std::move(environment));
  const auto code = tool.wait_exit(std::chrono::seconds(30));
  if (!code || !tool.wait_output_end(std::chrono::seconds(30))) throw std::runtime_error("busctl did not end");
  if (*code != 0) return nullptr;
  const std::string output = tool.output();
  if (listing) return output;
  // A call without return values prints nothing to parse; the empty object keeps it distinct from
  // the null of a failure, which click() depends on.
  if (output.find_first_not_of(" \n") == std::string::npos) return nlohmann::json::object();
  return nlohmann::json::parse(output, nullptr, false);
}

}  // namespace tarn::testing
