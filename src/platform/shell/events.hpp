#pragma once
// The event bus between the native side and the pages. Payloads are JSON.
//
// Native listeners hear every emit of their event name, whatever its target; they run inside the
// emit, on the emitting thread, so they must be quick and must not emit to themselves. Page
// listeners are registrations made by a page (through the bridge); an emit to all reaches every
// one of them, an emit to a window reaches only those of that window's page. Deliveries to pages
// are queued on the main thread. Thread-safe.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/shell/types.hpp"

namespace tolvi::shell {

using ListenerId = std::uint32_t;

// How long the program waits for a page to listen (`App::when_page_listens`) before it takes the
// page for lost. Pages made again load in a few seconds, up to about 6 s on a machine loaded to
// twice its cores: the limit leaves a slow page three times that.
inline constexpr std::chrono::seconds page_listen_limit{20};
// A callback waiting for a page (`when_page_listens`, `when_page_goes`).
using WaitId = std::uint64_t;

struct Event {
  std::string name;
  Json payload;
  ListenerId id = 0;  // the registration that hears it
};

using NativeListener = std::function<void(const Event&)>;

// Where page deliveries go: (window label, listener id, callback number, event).
using PageDelivery = std::function<void(const std::string& label, std::uint32_t handler, const Event& event)>;

class EventBus {
 public:
  explicit EventBus(PageDelivery deliver);

  ListenerId listen(std::string name, NativeListener listener);
  ListenerId once(std::string name, NativeListener listener);  // removed before its first call
  // A page's registration: it hears emits to all and emits to its own window.
  ListenerId listen_page(std::string label, std::string name, std::uint32_t handler);
  void unlisten(ListenerId id);
  // A page may remove only its own registrations.
  void unlisten_page(std::string_view label, ListenerId id);
  // The page of window `label` was made again: the old page's registrations go, and a delivery to
  // one of them still on its way is no longer current. The new page registers afresh.
  void forget_page(std::string_view label);
  // Whether a delivery to page registration `id` of window `label` is still for the page there.
  bool is_current(std::string_view label, ListenerId id) const;

  void emit(std::string_view name, const Json& payload);
  void emit_to(std::string_view label, std::string_view name, const Json& payload);

  // Runs `callback` once, as soon as a native listener of `name` is registered: at once when one
  // is already there, else on the thread that registers it, after the registration and outside the
  // bus's lock. For a service that holds what it has to say until the program listens.
  void when_listened(std::string name, std::function<void()> callback);
  // The same for a page: once the page of window `label` listens to `name`. None when `callback`
  // ran at once; else the wait, which `cancel_wait` ends.
  std::optional<WaitId> when_page_listens(std::string label, std::string name, std::function<void()> callback);
  // At once, unless the page of window `label` was made again (`forget_page`) and the new page does
  // not listen to `name` yet: then as `when_page_listens`. A page never made again is not waited
  // for, listening or not.
  std::optional<WaitId> when_page_listens_again(std::string label, std::string name, std::function<void()> callback);
  // Runs `callback` once, when the page of window `label` goes (`forget_page`), on that thread,
  // outside the bus's lock: for work that waits on what only that page can say.
  WaitId when_page_goes(std::string label, std::function<void()> callback);
  // True when the wait was still waiting: its callback will not run. False when it has run, runs
  // now, or was cancelled before.
  bool cancel_wait(WaitId id);

  bool has_listener(ListenerId id) const;
  std::size_t listener_count(std::string_view name) const;

 private:
  struct Registration {
    ListenerId id;
    std::string name;
    NativeListener native;  // empty for a page registration
    bool once = false;
    std::string page_label;  // set for a page registration
    std::uint32_t handler = 0;
  };
  void dispatch(std::string_view name, const Json& payload, std::optional<std::string_view> only_label);
  ListenerId add_native(std::string name, NativeListener listener, bool once);

  struct Waiting {
    enum For { native_listener, page_listener, page_gone } waits_for;
    WaitId id;
    std::string name;  // the event listened to; empty for `page_gone`
    std::string page_label;
    std::function<void()> callback;
  };
  // Takes out, under the lock, what waits for this registration or this page's end.
  std::vector<Waiting> take_waiting(Waiting::For waits_for, std::string_view name, std::string_view page_label);
  WaitId add_waiting(Waiting::For waits_for, std::string name, std::string page_label, std::function<void()> callback);
  bool page_listens(std::string_view label, std::string_view name) const;

  mutable std::mutex mutex_;
  std::vector<Registration> registrations_;
  std::vector<Waiting> waiting_;
  // Per window, the first listener id of its current page: ids only grow, so an older one belongs
  // to a page that was made again since.
  std::vector<std::pair<std::string, ListenerId>> first_current_;
  ListenerId next_id_ = 1;
  WaitId next_wait_ = 1;
  PageDelivery deliver_;
};

}  // namespace tolvi::shell
