// Named operations that the test build's control socket runs ("invoke",
// "window_state", ...). The framework registers its own; later parts of the
// application add theirs (a tray registers "tray"). In a build without test
// hooks nothing ever calls them.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace tarn::framework {

class App;

struct TestOpError {
  std::string message;
};

using TestOpResult = Result<nlohmann::ordered_json, TestOpError>;
// Runs on the control socket's thread; `reply` may be called later, from any
// thread, exactly once.
using TestOp = std::function<void(App& app, const nlohmann::json& request, std::function<void(TestOpResult)> reply)>;

class TestOps {
 public:
  void add(std::string name, TestOp op) {
    std::lock_guard lock(mutex_);
    ops_.insert_or_assign(std::move(name), std::move(op));
  }
  // A copy, so that the op runs without the lock.
  TestOp find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = ops_.find(name);
    return found == ops_.end() ? TestOp{} : found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, TestOp> ops_;
};

}  // namespace tarn::framework
