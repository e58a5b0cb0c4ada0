#include "scheduler/kept_pages.hpp"

#include <utility>

#include "platform/sync/mutex.hpp"

namespace tolvi::scheduler {

shell::Reply keep_page_state(shell::App& app, const shell::Invocation& call) {
  auto renewable = shell::read_json_arg<bool>(call, "renewable");
  if (!renewable) return std::unexpected(renewable.error());
  auto state = shell::read_arg<shell::Json>(
      call, "state", [](const shell::Json& value) -> std::expected<shell::Json, std::string> { return value; });
  if (!state) return std::unexpected(state.error());
  (*app.state().get<Mutex<KeptPages>>().lock())[call.window_label] = KeptPage{std::move(*state), *renewable};
  return shell::Json();
}

shell::Reply kept_page_state(shell::App& app, const shell::Invocation& call) {
  auto kept = app.state().get<Mutex<KeptPages>>().lock();
  auto found = kept->find(call.window_label);
  return found == kept->end() ? shell::Json() : found->second.state;
}

bool page_may_be_renewed(shell::App& app, std::string_view label) {
  if (!app.shown_since_page_load(label)) return true;
  auto pages = app.state().try_get<Mutex<KeptPages>>();
  if (!pages) return false;
  auto kept = pages->lock();
  auto found = kept->find(label);
  return found != kept->end() && found->second.renewable;
}

}  // namespace tolvi::scheduler
