#pragma once
// Channels between tasks. Thread-safe; sending never waits.
//
// `Channel<T>`: unbounded, many senders and receivers, items in sending order. After `close`,
// receivers drain what is left and then get nullopt.
// `OneShot<T>`: one value, sent once; a receive waits for it (or nullopt once closed unsent).
// A receive cancelled from outside takes no item.
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/runtime/detail/parking.hpp"

namespace tolvi::rt {

template <class T>
class Channel {
 public:
  // False (and the value dropped) once the channel is closed.
  bool send(T value) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    items_.push_back(std::move(value));
    waiters_.wake_one();
    return true;
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    waiters_.wake_all();
  }

  asio::awaitable<std::optional<T>> receive() {
    co_return co_await detail::wait_until_taken(mutex_, waiters_, [this]() -> std::optional<std::optional<T>> {
      if (!items_.empty()) {
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        if (!items_.empty()) waiters_.wake_one();
        return item;
      }
      if (closed_) {
        waiters_.wake_one();  // every receiver learns of the close
        return std::optional<T>{};
      }
      return std::nullopt;
    });
  }

  std::optional<T> try_receive() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }

 private:
  std::mutex mutex_;
  std::deque<T> items_;
  bool closed_ = false;
  detail::WaitList waiters_;
};

template <class T>
class OneShot {
 public:
  // False when a value was already sent or the channel is closed.
  bool send(T value) {
    std::lock_guard lock(mutex_);
    if (sent_ || closed_) return false;
    sent_ = true;
    value_ = std::move(value);
    waiters_.wake_one();
    return true;
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    waiters_.wake_all();
  }

  asio::awaitable<std::optional<T>> receive() {
    co_return co_await detail::wait_until_taken(mutex_, waiters_, [this]() -> std::optional<std::optional<T>> {
      if (value_) {
        std::optional<T> v(std::move(value_));
        value_.reset();
        return v;
      }
      if (closed_ || sent_) return std::optional<T>{};
      return std::nullopt;
    });
  }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
  bool sent_ = false;
  bool closed_ = false;
  detail::WaitList waiters_;
};

}  // namespace tolvi::rt
