/*
 * Takes log records from pages into the process-wide log. Initialization settles the log
 * directory, configures the outputs, sets the level and only then registers the page command. The
 * command's handler checks the arguments and hands them on to be written under a target looked up
 * by location. Those targets sit in one mutex-guarded cache shared by every call.
 */
#include "platform/shell/log_plugin.hpp"

#include <map>
#include <mutex>

namespace tolvi::shell {
namespace {

std::string escape_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// The returned reference stays valid after the lock is released, because entries are never erased
// and each target has its own heap allocation. The key is the raw name, while the target itself
// gets the escaped one.
const log::Target& target_named(std::string_view name) {
  // Pages name few distinct locations; each keeps one target for the life of the program.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<log::Target>, std::less<>> targets;
  std::lock_guard lock(mutex);
  auto found = targets.find(name);
  if (found == targets.end())
    found = targets.emplace(std::string(name), std::make_unique<log::Target>(escape_line_breaks(name))).first;
  return *found->second;
}

}  // namespace

void log_page_record(int level, std::string_view message, std::string_view location) {
  static constexpr log::Level levels[] = {log::Level::trace, log::Level::debug, log::Level::info, log::Level::warn,
                                          log::Level::error};
  // Clamping keeps the index inside the array: 3 reads index 2 (info), 0 becomes trace and 9
  // becomes error.
  auto lvl = levels[std::clamp(level, 1, 5) - 1];
  const auto& target = target_named(location.empty() ? "webview" : location);
  if (target.enabled(lvl)) target.write(lvl, escape_line_breaks(message));
}

Result<> LogPlugin::initialize(App& app) {
  // Works on a copy, so the configured `outputs_` keeps its empty directory.
  auto outputs = outputs_;
  if (outputs.directory.empty()) {
    auto dir = app.app_log_dir();
    if (!dir) return std::unexpected(dir.error());
    outputs.directory = *dir;
  }
  if (auto configured = log::configure(outputs); !configured) return fail(configured.error());
  log::set_level(log::Level::info);

  app.commands().add_shell_command("plugin:log|log", [](App&, const Invocation& call) -> Outcome {
    const auto& args = call.args;
    // Each `contains` comes before its lookup because `[]` on a const JSON object requires the key
    // to exist. Arguments that are not an object fail here too.
    if (!args.contains("level") || !args["level"].is_number_integer() || !args.contains("message") ||
        !args["message"].is_string())
      return Reply(std::unexpected(invalid_args_error("message", call.command, "expected level and message")));
    // A location of another type counts as absent, so the record goes under "webview".
    std::string location =
        args.contains("location") && args["location"].is_string() ? args["location"].get<std::string>() : "";
    log_page_record(args["level"].get<int>(), args["message"].get<std::string>(), location);
    return Json();
  });
  return {};
}

}  // namespace tolvi::shell
