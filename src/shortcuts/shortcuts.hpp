#pragma once
// External shortcuts: the user's shortcuts of the `shortcuts` tool ("shortcuts run NAME",
// "shortcuts list"), bound in the settings to the start and the end of a breathing prompt or a
// micro breath.
//
// The tool is found in the absolute entries of PATH and run with an argument vector, never through
// a shell, with no input, both outputs kept and a time-out after which it is killed. Every run
// happens off the main thread: the event handlers copy the bound list under the settings lock and
// queue it, and one runtime worker runs the queued shortcuts one after another in the order the
// events and the lists gave them, holding no lock. Log target: `tolvi_lib::shortcuts`.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/app.hpp"
#include "scheduler/payloads.hpp"
#include "settings/settings.hpp"

namespace tolvi::shortcuts {

// How the tool is run. The time-out is a parameter for the tests' sake.
struct Tool {
  std::chrono::milliseconds timeout{30'000};
};

// The bare name, as log lines write it: BreathingStarted.
std::string_view trigger_name(settings::ShortcutTrigger trigger);

// Triggered with the breathing prompt or the micro breath: their Started trigger; anything else none.
std::optional<settings::ShortcutTrigger> started_trigger(const scheduler::SchedulerEvent& event);
// Closed with the breathing prompt or the micro breath: their Ended trigger; anything else none.
std::optional<settings::ShortcutTrigger> ended_trigger(const scheduler::SchedulerEvent& event);

// --- blocking: call these off the main thread

// "shortcuts run NAME". Fails with the start error's text, "timed out after 30s", or
// "exited with exit status: 1: <its error output, trimmed>".
std::expected<void, std::string> run_shortcut(const settings::Shortcut& shortcut, const Tool& tool = {});

// Runs each in order, each after the previous one ended, logging "ran shortcut "A" for
// BreathingStarted" or "shortcut "A" for BreathingStarted failed: …"; a failure does not stop the rest.
void run_shortcuts_for_trigger(const std::vector<settings::Shortcut>& bound, settings::ShortcutTrigger trigger,
                               const Tool& tool = {});

// "shortcuts list": one shortcut a non-empty line of its output. Fails with the start error's text
// (logged at Trace only), the tool's error output as it wrote it (logged with the exit status), or
// "timed out after 30s".
std::expected<std::vector<settings::Shortcut>, std::string> list_shortcuts(const Tool& tool = {});

// Lines split at line feeds, a carriage return before one dropped, white space trimmed, empty
// lines skipped.
std::vector<settings::Shortcut> parse_shortcut_list(std::string_view output);

// --- the program's side

// Once, at start-up: registers the listeners of "scheduler_triggered" and "scheduler_closed" for
// the life of the program; `tool` also serves `list_available_shortcuts`.
void register_shortcut_listeners(shell::App& app, Tool tool = {});

// The command: the list or the error text, given from a runtime worker. A call made while a list
// runs gets that run's answer, so one child at a time.
shell::Outcome list_available_shortcuts(shell::App& app, const shell::Invocation& call);

}  // namespace tolvi::shortcuts
