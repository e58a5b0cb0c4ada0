/*
 * Keeps two lists behind one mutex: registrations, native and page alike, and callbacks waiting
 * for a listener to come or a page to go. A new registration takes out the waits it satisfies in
 * the same locked step, and an emit copies the registrations that hear it; both make their calls
 * after unlocking, so those calls may use the bus again. Listener ids come from one growing
 * counter, which lets forget_page store a single number per window that parts the old page's
 * deliveries from the new one's.
 */
#include "platform/shell/events.hpp"

#include <algorithm>

namespace tolvi::shell {

EventBus::EventBus(PageDelivery deliver) : deliver_(std::move(deliver)) {}

ListenerId EventBus::listen(std::string name, NativeListener listener) {
  return add_native(std::move(name), std::move(listener), false);
}

ListenerId EventBus::once(std::string name, NativeListener listener) {
  return add_native(std::move(name), std::move(listener), true);
}

ListenerId EventBus::add_native(std::string name, NativeListener listener, bool once) {
  std::vector<Waiting> ready;
  ListenerId id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    // Taken under the lock that also adds the registration, so a concurrent when_listened either
    // finds the listener or has its wait taken here. Must come before the push_back, which moves
    // the name away.
    ready = take_waiting(Waiting::native_listener, name, {});
    registrations_.push_back({id, std::move(name), std::move(listener), once, {}, 0});
  }
  for (auto& w : ready) w.callback();
  return id;
}

// Call with mutex_ held. All three fields must match, so native waits are stored and looked up
// with an empty label, page_gone waits with an empty name. The callbacks come out in the order
// they were added.
std::vector<EventBus::Waiting> EventBus::take_waiting(Waiting::For waits_for, std::string_view name,
                                                      std::string_view page_label) {
  std::vector<Waiting> ready;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (it->waits_for == waits_for && it->name == name && it->page_label == page_label) {
      ready.push_back(std::move(*it));
      // erase already gives the next element; advancing as well would skip a wait.
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  return ready;
}

WaitId EventBus::add_waiting(Waiting::For waits_for, std::string name, std::string page_label,
                             std::function<void()> callback) {
  const WaitId id = next_wait_++;
  waiting_.push_back({waits_for, id, std::move(name), std::move(page_label), std::move(callback)});
  return id;
}

// Call with mutex_ held; the mutex is not recursive, so this must not lock it again.
bool EventBus::page_listens(std::string_view label, std::string_view name) const {
  return std::ranges::any_of(
      registrations_, [&](const Registration& r) { return !r.native && r.page_label == label && r.name == name; });
}

void EventBus::when_listened(std::string name, std::function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    const bool heard =
        std::ranges::any_of(registrations_, [&](const Registration& r) { return r.native && r.name == name; });
    if (!heard) {
      add_waiting(Waiting::native_listener, std::move(name), {}, std::move(callback));
      return;
    }
  }
  callback();
}

ListenerId EventBus::listen_page(std::string label, std::string name, std::uint32_t handler) {
  std::vector<Waiting> ready;
  ListenerId id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    ready = take_waiting(Waiting::page_listener, name, label);
    registrations_.push_back({id, std::move(name), {}, false, std::move(label), handler});
  }
  for (auto& w : ready) w.callback();
  return id;
}

std::optional<WaitId> EventBus::when_page_listens(std::string label, std::string name, std::function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    // Check and wait share one lock; if it were released between them, listen_page could register
    // unseen and the callback would miss it.
    if (!page_listens(label, name))
      return add_waiting(Waiting::page_listener, std::move(name), std::move(label), std::move(callback));
  }
  callback();
  return std::nullopt;
}

std::optional<WaitId> EventBus::when_page_listens_again(std::string label, std::string name,
                                                        std::function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    const bool renewed =
        std::ranges::find(first_current_, label, &std::pair<std::string, ListenerId>::first) != first_current_.end();
    if (renewed && !page_listens(label, name))
      return add_waiting(Waiting::page_listener, std::move(name), std::move(label), std::move(callback));
  }
  callback();
  return std::nullopt;
}

WaitId EventBus::when_page_goes(std::string label, std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  return add_waiting(Waiting::page_gone, {}, std::move(label), std::move(callback));
}

bool EventBus::cancel_wait(WaitId id) {
  std::lock_guard lock(mutex_);
  return std::erase_if(waiting_, [id](const Waiting& w) { return w.id == id; }) > 0;
}

// An emit that has already copied the registration still calls it, so a listener may run once more
// after this returns.
void EventBus::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(registrations_, [id](const Registration& r) { return r.id == id; });
}

void EventBus::unlisten_page(std::string_view label, ListenerId id) {
  std::lock_guard lock(mutex_);
  // Native and page registrations share the id counter, so the id alone could name a native
  // listener or another window's.
  std::erase_if(registrations_,
                [&](const Registration& r) { return r.id == id && !r.native && r.page_label == label; });
}

void EventBus::forget_page(std::string_view label) {
  std::vector<Waiting> gone;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_, [&](const Registration& r) { return !r.native && r.page_label == label; });
    // The boundary is the next id to be given. With ids 1 to 4 used, 5 is stored: a queued
    // delivery to 3 is then stale, while the new page's first registration gets 5 or more and is
    // current.
    auto found = std::ranges::find(first_current_, label, &std::pair<std::string, ListenerId>::first);
    if (found == first_current_.end())
      first_current_.emplace_back(std::string(label), next_id_);
    else
      found->second = next_id_;
    gone = take_waiting(Waiting::page_gone, {}, label);
  }
  for (auto& w : gone) w.callback();
}

bool EventBus::is_current(std::string_view label, ListenerId id) const {
  std::lock_guard lock(mutex_);
  auto found = std::ranges::find(first_current_, label, &std::pair<std::string, ListenerId>::first);
  // A window never forgotten has no boundary, so its ids all pass. Only the number is compared: an
  // id removed by unlisten can still be current.
  return found == first_current_.end() || id >= found->second;
}

bool EventBus::has_listener(ListenerId id) const {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(registrations_, [id](const Registration& r) { return r.id == id; });
}

std::size_t EventBus::listener_count(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::ranges::count_if(registrations_, [&](const Registration& r) { return r.name == name; }));
}

void EventBus::emit(std::string_view name, const Json& payload) { dispatch(name, payload, std::nullopt); }

void EventBus::emit_to(std::string_view label, std::string_view name, const Json& payload) {
  dispatch(name, payload, label);
}

void EventBus::dispatch(std::string_view name, const Json& payload, std::optional<std::string_view> only_label) {
  std::vector<Registration> hearing;
  {
    // Copying the hearers and removing once-listeners under one lock keeps two threads that emit
    // together from both catching the same once-listener. The copies also let a listener call
    // listen or unlisten without upsetting the loop below.
    std::lock_guard lock(mutex_);
    for (auto& r : registrations_) {
      if (r.name != name) continue;
      if (r.native || !only_label || r.page_label == *only_label) hearing.push_back(r);
    }
    // A once-listener is gone before it runs, so an emit from inside it cannot reach it again.
    std::erase_if(registrations_, [&](const Registration& r) { return r.once && r.name == name; });
  }
  for (auto& r : hearing) {
    Event event{std::string(name), payload, r.id};
    if (r.native) {
      r.native(event);
    } else if (deliver_) {
      deliver_(r.page_label, r.handler, event);
    }
  }
}

}  // namespace tolvi::shell
