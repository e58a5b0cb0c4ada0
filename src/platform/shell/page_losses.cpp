#include "platform/shell/page_losses.hpp"

#include <algorithm>

namespace tolvi::shell {

rt::Duration PageLosses::note(rt::SteadyTime now) {
  while (!recent_.empty() && now - recent_.front() >= window) recent_.pop_front();
  recent_.push_back(now);
  constexpr std::size_t at_once = 2;
  if (recent_.size() <= at_once) return rt::Duration::zero();
  // Doubling stops at the cap long before the shift could overflow.
  const auto doublings = std::min<std::size_t>(recent_.size() - at_once - 1, 8);
  return std::min<rt::Duration>(first_wait * (1 << doublings), longest_wait);
}

}  // namespace tolvi::shell
