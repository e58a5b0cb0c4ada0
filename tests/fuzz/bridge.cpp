// Messages from the pages through the one entry point the web views use: any text from any of the
// four windows, and calls of every command the program knows with any arguments. A well-formed
// call gets its one answer, and nothing stops the program.
#include <array>
#include <memory>
#include <string>

#include "tests/fuzz/program.hpp"

using namespace tolvi;

namespace {

constexpr std::array labels = {"settings", "breathing_prompt", "micro_breath_reminders", "notification"};

// The program's own commands, the data groups' and the shell's; the last names nothing.
constexpr std::array commands = {"show_prompt",
                                 "close_prompt",
                                 "snooze_prompt",
                                 "load_settings",
                                 "save_settings",
                                 "take_queued_breathing_pattern",
                                 "get_distribution_platform",
                                 "list_available_shortcuts",
                                 "breath_cycle_preset_find_all",
                                 "breath_cycle_preset_find_by_id",
                                 "breath_cycle_preset_create",
                                 "breath_cycle_preset_update",
                                 "breath_cycle_preset_delete",
                                 "playlist_find_all",
                                 "playlist_find_by_id",
                                 "playlist_create",
                                 "playlist_update",
                                 "playlist_delete",
                                 "breath_session_stats_find_all",
                                 "breath_session_stats_find_by_id",
                                 "breath_session_stats_create",
                                 "breath_session_stats_update",
                                 "breath_session_stats_delete",
                                 "get_stats_aggregation",
                                 "get_streaks_aggregation",
                                 "get_todays_streak_completion_progress",
                                 "get_stats_insights",
                                 "plugin:app|version",
                                 "plugin:event|listen",
                                 "plugin:event|unlisten",
                                 "plugin:event|emit",
                                 "plugin:window|close",
                                 "plugin:window|maximize",
                                 "plugin:window|toggle_maximize",
                                 "plugin:window|start_dragging",
                                 "plugin:log|log",
                                 "plugin:opener|open_url",
                                 "plugin:updater|check",
                                 "no_such_command"};

// A fresh program now and then: rows and listeners the calls leave behind would otherwise slow
// every later input.
constexpr int inputs_per_program = 500;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<fuzz::Program> program;
  static int inputs = 0;
  static std::uint64_t next_call = 1;
  if (!program || ++inputs % inputs_per_program == 0) {
    program.reset();
    program = std::make_unique<fuzz::Program>();
  }
  if (size < 3) return 0;
  const std::string label = labels[data[0] % labels.size()];
  const bool raw = data[1] & 1;
  const auto rest = fuzz::text(data + 3, size - 3);
  auto& harness = program->harness();

  if (raw) {
    harness.app().bridge().on_message(label, fuzz::text(data + 2, size - 2));
    harness.settle();
    return 0;
  }
  const std::string command = commands[data[2] % commands.size()];
  auto args = shell::Json::parse(rest, nullptr, false);
  if (args.is_discarded()) args = shell::Json(std::string(rest));
  const auto call = next_call++;
  const shell::Json message = {{"kind", "invoke"}, {"id", call}, {"cmd", command}, {"args", args}};
  harness.app().bridge().on_message(label, message.dump(-1, ' ', false, shell::Json::error_handler_t::replace));
  harness.settle_until([&] { return harness.page(label).reply(call).has_value(); }, std::chrono::seconds(5));
  fuzz::check(harness.page(label).reply(call).has_value(), "every call is answered");
  return 0;
}
