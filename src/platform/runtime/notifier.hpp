#pragma once
// A wake-one signal that keeps one permit when nobody waits.
//
// `notify_one` stores the permit and wakes the first waiter; a waiter takes the permit when it
// resumes. Several notifications with nobody waiting still leave one permit. A wait cancelled
// from outside (for example the losing side of "first of two waits") takes no permit, so none is
// lost. Thread-safe.
#include <mutex>
#include <optional>
#include <variant>

#include "platform/runtime/detail/parking.hpp"

namespace tolvi::rt {

class Notifier {
 public:
  void notify_one() {
    std::lock_guard lock(mutex_);
    permit_ = true;
    waiters_.wake_one();
  }

  asio::awaitable<void> wait() {
    co_await detail::wait_until_taken(mutex_, waiters_, [this]() -> std::optional<std::monostate> {
      if (!permit_) return std::nullopt;
      permit_ = false;
      return std::monostate{};
    });
  }

  bool has_permit() const {
    std::lock_guard lock(mutex_);
    return permit_;
  }

 private:
  mutable std::mutex mutex_;
  bool permit_ = false;
  detail::WaitList waiters_;
};

}  // namespace tolvi::rt
