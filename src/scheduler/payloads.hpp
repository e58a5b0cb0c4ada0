#pragma once
// The payloads of the engine's events.
//
// `SchedulerEvent`, carried by "scheduler_triggered" and "scheduler_closed": {"Triggered":"MicroBreath"},
// {"Closed":"BreathingPrompt"}; a bare "Triggered" does not read.
// `NotificationAction`, the notification page's answer to a preamble: "StartNow", "Skip", "Finished"
// or {"Snooze":120}; {"Skip":null} reads as Skip, a bare "Snooze" does not read.
#include <cstdint>
#include <string>
#include <variant>

#include "platform/json/json.hpp"
#include "windows/app_window.hpp"

namespace tolvi::scheduler {

struct Triggered {
  AppWindow window;
  friend bool operator==(const Triggered&, const Triggered&) = default;
};
struct Closed {
  AppWindow window;
  friend bool operator==(const Closed&, const Closed&) = default;
};

struct SchedulerEvent : std::variant<Triggered, Closed> {
  using variant::variant;
};

struct StartNow {
  friend bool operator==(const StartNow&, const StartNow&) = default;
};
struct Skip {
  friend bool operator==(const Skip&, const Skip&) = default;
};
struct Snooze {
  std::uint64_t seconds = 0;
  friend bool operator==(const Snooze&, const Snooze&) = default;
};
struct Finished {
  friend bool operator==(const Finished&, const Finished&) = default;
};

struct NotificationAction : std::variant<StartNow, Skip, Snooze, Finished> {
  using variant::variant;

  // StartNow, Skip, Snooze(120), Finished
  std::string fmt_debug() const;
};

// The window inside a SchedulerEvent, and the seconds inside a Snooze, travel bare.
template <class T, auto Member>
struct BareForm {
  bool read(json::Node n, T& out) const { return n.read(out.*Member); }
  void write(const T& v, json::Writer& w) const { w.write(v.*Member); }
};

constexpr BareForm<Triggered, &Triggered::window> json_form(json::For<Triggered>) { return {}; }
constexpr BareForm<Closed, &Closed::window> json_form(json::For<Closed>) { return {}; }
constexpr auto json_form(json::For<SchedulerEvent>) {
  return json::externally_tagged<SchedulerEvent>({"Triggered", "Closed"});
}

constexpr BareForm<Snooze, &Snooze::seconds> json_form(json::For<Snooze>) { return {}; }
constexpr auto json_form(json::For<NotificationAction>) {
  return json::externally_tagged<NotificationAction>({"StartNow", "Skip", "Snooze", "Finished"});
}

}  // namespace tolvi::scheduler
