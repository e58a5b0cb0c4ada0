/*
 * Stores the state a page hands over, one entry per window label, and answers later look-ups from
 * it. The two commands take the label from the calling window, while page_at_rest is given one by
 * its caller.
 */
#include "scheduler/kept_pages.hpp"

#include <utility>

namespace tolvi::scheduler {

shell::Reply keep_page_state(Mutex<KeptPages>& pages, const shell::Invocation& call) {
  // Both arguments are read before the lock is taken, so a call that fails on either leaves the
  // earlier hand-over untouched.
  auto renewable = shell::read_json_arg<bool>(call, "renewable");
  if (!renewable) return std::unexpected(renewable.error());
  auto state = shell::read_arg<shell::Json>(
      call, "state", [](const shell::Json& value) -> std::expected<shell::Json, std::string> { return value; });
  if (!state) return std::unexpected(state.error());
  (*pages.lock())[call.window_label] = KeptPage{std::move(*state), *renewable};
  return shell::Json();
}

shell::Reply kept_page_state(Mutex<KeptPages>& pages, const shell::Invocation& call) {
  auto kept = pages.lock();
  auto found = kept->find(call.window_label);
  // Builds the reply while the guard still holds the map locked.
  return found == kept->end() ? shell::Json() : found->second.state;
}

bool page_at_rest(Mutex<KeptPages>& pages, std::string_view label) {
  auto kept = pages.lock();
  auto found = kept->find(label);
  return found != kept->end() && found->second.renewable;
}

}  // namespace tolvi::scheduler
