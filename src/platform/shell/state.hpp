#pragma once
// The typed state registry: one shared value a type, registered during start-up and looked up
// from any thread afterwards. This is the program's only home for mutable shared state.
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <typeindex>

#include "platform/panic/panic.hpp"

namespace tolvi::shell {

class StateRegistry {
 public:
  // False, and the earlier value kept, when a value of this type is already registered.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::unique_lock lock(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value))).second;
  }

  template <class T, class... Args>
  bool emplace(Args&&... args) {
    return manage(std::make_shared<T>(std::forward<Args>(args)...));
  }

  template <class T>
  std::shared_ptr<T> try_get() const {
    std::shared_lock lock(mutex_);
    auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
  }

  // A value that must exist by now: its absence is a fault of start-up.
  template <class T>
  T& get() const {
    return *get_shared<T>();
  }
  // The same, shared with a task or an object that keeps it.
  template <class T>
  std::shared_ptr<T> get_shared() const {
    auto value = try_get<T>();
    if (!value) panic(std::string("state not managed: ") + typeid(T).name());
    return value;
  }

  // Drops every value; the owner calls it before its runtime and backend go away.
  void clear() {
    std::unique_lock lock(mutex_);
    values_.clear();
  }

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace tolvi::shell
