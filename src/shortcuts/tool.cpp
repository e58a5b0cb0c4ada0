/*
 * Starts the external tool, waits for it and turns its outcome into a value or an error text.
 * Running and listing both pass through one helper, then check in the same order for a failed
 * start, a time-out and a bad exit status before they use the output. A batch calls the single run
 * for its entries in turn and logs the results. The calls block for as long as the child runs.
 */
#include <algorithm>

#include "platform/describe/describe.hpp"
#include "platform/log/log.hpp"
#include "platform/process/process.hpp"
#include "shortcuts/log_target.hpp"
#include "shortcuts/shortcuts.hpp"

namespace tolvi::shortcuts {
namespace {

constexpr const char* tool_program = "shortcuts";

// Compares plain bytes, so the locale plays no part and the bytes of a multi-byte UTF-8 character
// are not taken for white space.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The result is a view into the caller's text, so it has to be copied before that text goes away.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string timed_out_text(const Tool& tool) { return "timed out after " + describe::duration(tool.timeout); }

std::expected<process::Output, std::string> run_tool(std::vector<std::string> arguments, const Tool& tool) {
  return process::run({.program = tool_program, .arguments = std::move(arguments), .timeout = tool.timeout});
}

}  // namespace

std::string_view trigger_name(settings::ShortcutTrigger trigger) {
  // Without a default case a compiler can warn when a new trigger lacks its name; the text after
  // the switch catches values that match no case.
  switch (trigger) {
    case settings::ShortcutTrigger::BreathingStarted: return "BreathingStarted";
    case settings::ShortcutTrigger::BreathingEnded: return "BreathingEnded";
    case settings::ShortcutTrigger::MicroBreathStarted: return "MicroBreathStarted";
    case settings::ShortcutTrigger::MicroBreathEnded: return "MicroBreathEnded";
  }
  return "unknown";
}

std::expected<void, std::string> run_shortcut(const settings::Shortcut& shortcut, const Tool& tool) {
  // The name is one element of the argument vector, so "Morning Focus" reaches the tool whole and
  // needs no quoting.
  auto output = run_tool({"run", shortcut.name}, tool);
  if (!output) return std::unexpected(std::move(output.error()));
  // Asked before the status, because a child killed at the time-out would otherwise be reported as
  // an ordinary failed exit.
  if (output->timed_out) return std::unexpected(timed_out_text(tool));
  if (!output->status.success()) {
    return std::unexpected("exited with " + output->status.description() + ": " +
                           std::string(trimmed(process::decode_lossy(output->standard_error))));
  }
  return {};
}

void run_shortcuts_for_trigger(const std::vector<settings::Shortcut>& bound, settings::ShortcutTrigger trigger,
                               const Tool& tool) {
  for (const auto& shortcut : bound) {
    if (auto ran = run_shortcut(shortcut, tool); ran) {
      log_shortcuts.info("ran shortcut {} for {}", describe::quoted(shortcut.name), trigger_name(trigger));
    } else {
      log_shortcuts.error("shortcut {} for {} failed: {}", describe::quoted(shortcut.name), trigger_name(trigger),
                          ran.error());
    }
  }
}

std::expected<std::vector<settings::Shortcut>, std::string> list_shortcuts(const Tool& tool) {
  auto output = run_tool({"list"}, tool);
  if (!output) {
    // Logged before the error text is moved into the result.
    log_shortcuts.trace("`shortcuts list` unavailable on this platform: {}", output.error());
    return std::unexpected(std::move(output.error()));
  }
  if (output->timed_out) {
    auto text = timed_out_text(tool);
    log_shortcuts.error("`shortcuts list` failed: {}", text);
    return std::unexpected(std::move(text));
  }
  if (!output->status.success()) {
    auto text = process::decode_lossy(output->standard_error);
    log_shortcuts.error("`shortcuts list` exited with {}: {}", output->status.description(), text);
    return std::unexpected(std::move(text));
  }
  return parse_shortcut_list(process::decode_lossy(output->standard_output));
}

std::vector<settings::Shortcut> parse_shortcut_list(std::string_view output) {
  std::vector<settings::Shortcut> shortcuts;
  std::size_t start = 0;
  while (start < output.size()) {
    // With no line feed left, find gives npos and min turns it into the end of the text. For
    // "Focus\r\n\n Rest " the ends are 6, 7 and 14: the first line gives "Focus", the second is
    // empty and skipped, the last gives "Rest", and start becomes 15, past the size of 14, which
    // ends the loop.
    const std::size_t end = std::min(output.find('\n', start), output.size());
    std::string_view line = output.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmed(line);
    if (!line.empty()) shortcuts.push_back({std::string(line)});
  }
  return shortcuts;
}

}  // namespace tolvi::shortcuts
