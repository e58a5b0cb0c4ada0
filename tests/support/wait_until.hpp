#pragma once
// Waits for something a real thread or child process does, looking every millisecond; gives up
// after 10 s, so a fault fails the test instead of hanging it.
#include <chrono>
#include <functional>
#include <thread>

namespace tolvi::testing {

inline bool wait_until(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tolvi::testing
