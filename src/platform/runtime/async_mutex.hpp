#pragma once
// A value behind a mutex that tasks await instead of blocking a worker thread. Hold the guard
// across awaits as long as needed; it unlocks on destruction (also when a panic unwinds).
#include <mutex>
#include <optional>
#include <utility>

#include "platform/runtime/detail/parking.hpp"

namespace tolvi::rt {

template <class T>
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_) owner_->unlock();
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* owner) : owner_(owner) {}
    AsyncMutex* owner_;
  };

  template <class... Args>
  explicit AsyncMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  asio::awaitable<Guard> lock() {
    co_await detail::wait_until_taken(mutex_, waiters_, [this]() -> std::optional<bool> {
      if (locked_) return std::nullopt;
      locked_ = true;
      return true;
    });
    co_return Guard(this);
  }

  std::optional<Guard> try_lock() {
    std::lock_guard lock(mutex_);
    if (locked_) return std::nullopt;
    locked_ = true;
    return Guard(this);
  }

 private:
  void unlock() {
    std::lock_guard lock(mutex_);
    locked_ = false;
    waiters_.wake_one();
  }

  std::mutex mutex_;
  bool locked_ = false;
  detail::WaitList waiters_;
  T value_;
};

}  // namespace tolvi::rt
