#pragma once
// How soon pages that were lost (their web process ended by itself, or a page stopped answering)
// are made again. A web process that ends again and again as soon as its pages load must not make
// the program start one process after another: from the third loss within a minute the program
// waits before it tries again, 5 s first, twice as long for each further loss within that minute,
// and never more than a minute. Not thread-safe: the main thread keeps it.
#include <cstddef>
#include <deque>

#include "platform/runtime/clock.hpp"

namespace tolvi::shell {

class PageLosses {
 public:
  static constexpr std::chrono::minutes window{1};
  static constexpr std::chrono::seconds first_wait{5};
  static constexpr std::chrono::minutes longest_wait{1};

  // A loss at `now`: how long to wait before the pages are made again (zero: at once).
  rt::Duration note(rt::SteadyTime now);
  // The losses of the last minute, the one just noted included.
  std::size_t recent() const { return recent_.size(); }

 private:
  std::deque<rt::SteadyTime> recent_;
};

}  // namespace tolvi::shell
