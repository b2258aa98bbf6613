// Managed state: one value per type, registered once and then looked up from
// any thread for the rest of the run.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>

namespace tarn::framework {

class StateRegistry {
 public:
  // Keeps `value` for the rest of the run; false (and `value` dropped) when a
  // value of this type is already registered.
  template <class T>
  bool manage(T value) {
    auto held = std::make_shared<T>(std::move(value));
    std::lock_guard lock(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::move(held)).second;
  }

  // The registered value, or null. The value is never replaced or dropped
  // while the registry lives, so the pointer stays good.
  template <class T>
  T* try_state() const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace tarn::framework
