#pragma once
// A value behind a blocking mutex. The value is reachable only through the guard, so it cannot be
// touched without the lock. The lock does not poison: a panic unwinds through the guard and
// releases it, so callers change shared state in steps that cannot stop halfway.
#include <mutex>
#include <utility>

namespace tolvi {

template <class T>
class Mutex {
 public:
  class Guard {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class Mutex;
    Guard(std::mutex& m, T& v) : lock_(m), value_(&v) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Mutex() = default;
  explicit Mutex(T value) : value_(std::move(value)) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  Guard lock() { return Guard(mutex_, value_); }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace tolvi
