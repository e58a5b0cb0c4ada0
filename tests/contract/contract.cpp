// Writes what the pages may rely on, as this build has it: every command the program registers with
// the windows whose pages may call it, the default settings, and one sample of each record the
// commands and events carry (each alternative of a union). The front end's unit tests read the same
// files and compare them with its types, its defaults and the commands its pages call.
//
//   tolvi_contract --write DIR   writes commands.json, settings.json and records.json into DIR
//   tolvi_contract --check DIR   fails, naming each file, when the files in DIR differ from these
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "context/app_context.hpp"
#include "data/breathing_patterns/records.hpp"
#include "data/playlist/records.hpp"
#include "data/stats/aggregation.hpp"
#include "data/stats/insights.hpp"
#include "data/stats/queries.hpp"
#include "data/stats/streaks.hpp"
#include "lib/commands.hpp"
#include "platform/os/plugins.hpp"
#include "platform/shell/app.hpp"
#include "platform/shell/headless/headless.hpp"
#include "platform/shell/log_plugin.hpp"
#include "platform/updater/updater.hpp"
#include "scheduler/payloads.hpp"
#include "settings/json.hpp"
#include "tests/support/temp_dir.hpp"

namespace tolvi {
namespace {

using shell::Json;

// The shell commands come from a shell built as the program builds it, with the plug-ins that add
// commands; the program's own commands from its dispatcher, and every window may call those.
std::string commands_file(const context::AppContext& built, const std::filesystem::path& log_dir) {
  // A headless backend takes the place of the desktop, so the command names can be gathered
  // without opening real windows.
  shell::App app(built.shell_context(), std::make_unique<shell::headless::HeadlessBackend>(), rt::Runtime::manual());
  // The look-up gives a pointer that is null when there are no updater settings; the plug-in then
  // gets a default Json in their place.
  const Json* updater_settings = built.plugin("updater");
  app.add_plugin(std::make_unique<updater::UpdaterPlugin>(updater_settings ? *updater_settings : Json()));
  app.add_plugin(std::make_unique<os::OpenerPlugin>());
  // The plug-in is wanted for its commands. Its log goes to the caller's directory and not to
  // standard output.
  app.add_plugin(std::make_unique<shell::LogPlugin>(log::Outputs{.standard_output = false, .directory = log_dir}));
  // A failure ends the program with status 1, so a list that lacks a plug-in's commands is not
  // taken for the real one.
  if (auto initialized = app.initialize_plugins(); !initialized) {
    std::fprintf(stderr, "contract: the shell's plug-ins failed: %s\n", initialized.error().message.c_str());
    std::exit(1);
  }

  std::vector<std::string> labels;
  for (const auto& window : app.context().windows) labels.push_back(window.label);
  Json commands = Json::object();
  // A command that no window may call still gets an entry, with an empty array, so it can be told
  // from one that does not exist. The labels in each array follow the order of the context's
  // windows.
  for (const auto& name : app.commands().shell_command_names()) {
    Json allowed = Json::array();
    for (const auto& label : labels)
      if (app.context().permissions.allows(name, label)) allowed.push_back(label);
    commands[name] = allowed;
  }
  for (const auto& name : lib::program_command_names()) commands[name] = labels;
  // --check compares the whole text, so the two-space indent and the final newline count as much
  // as the names.
  return commands.dump(2) + "\n";
}

// Written from a default-constructed Settings, so changing a default in the program changes this
// file and makes --check fail until it is written again.
std::string settings_file() { return json::to_string_pretty(settings::Settings{}) + "\n"; }

// Counts from 08:00 UTC on 15 March 2024, a fixed moment, so that repeated runs write the same
// text. instant(60) is 08:01 and instant(86400) is 08:00 the next day. The result is dereferenced
// at once, so the arguments must be ones that from_parts accepts.
data::stats::UtcInstant instant(int seconds, std::uint32_t nanos = 0) {
  using namespace std::chrono;
  return *data::stats::UtcInstant::from_parts(sys_days(2024y / March / 15) + hours(8) + std::chrono::seconds(seconds),
                                              nanos);
}

// The numbers are set by hand but agree: 1 finished and 1 skipped make 2 sessions, and 1.5 / 2 is
// the rate of 0.75. Eight cycles of 4, 2, 6 and 0 seconds give the totals 32, 16, 48 and 0. Change
// one and the others must follow.
data::stats::StatsGroup group() {
  data::stats::StatsGroup sample;
  sample.stats = {.completion_total = 1.5,
                  .finished_session_count_total = 1,
                  .skipped_session_count_total = 1,
                  .snoozed_session_count_total = 0,
                  .breath_cycle_count = 8,
                  .inhalation_seconds_total = 32,
                  .in_hold_seconds_total = 16,
                  .exhalation_seconds_total = 48,
                  .out_hold_seconds_total = 0};
  sample.computed = {.session_count = 2, .completion_rate = 0.75};
  return sample;
}

// One line a sample, each as the native side writes it, under the front end's name of its type.
class Records {
 public:
  // The samples may differ in type. The pack expands inside braces, which fixes the order: the
  // texts stand in the array as the arguments were given.
  template <class... T>
  void add(std::string_view type, const T&... samples) {
    std::vector<std::string> texts{json::to_string(samples)...};
    // The type name goes in between quotes without escaping, so it must not hold a quote or a
    // backslash.
    entries_.push_back(fmt::format("  \"{}\": [\n    {}\n  ]", type, fmt::join(texts, ",\n    ")));
  }
  // Doubled braces print as single ones. Entries come out in the order they were added, not
  // sorted.
  std::string text() const { return fmt::format("{{\n{}\n}}\n", fmt::join(entries_, ",\n")); }

 private:
  std::vector<std::string> entries_;
};

std::string records_file() {
  namespace presets = data::breathing_patterns;
  namespace playlist = data::playlist;
  namespace stats = data::stats;
  using namespace std::chrono;
  // Each add below becomes one key of the file, in this order, so moving a call changes the text
  // and --check reports it.
  Records records;

  const presets::BreathCyclePattern pattern{.inhale = 4, .hold_in = 2, .exhale = 6, .hold_out = 0};
  records.add("BreathCyclePreset", presets::BreathCyclePreset{7, "Calm", "Longer out", pattern, false});
  records.add("BreathCyclePresetCreatePayload", presets::BreathCyclePresetCreatePayload{"Calm", "Longer out", pattern});

  const std::vector<playlist::PlaylistSection> sections{{.breath_cycle_preset_id = 1, .rounds = 4, .seq = 0},
                                                        {.breath_cycle_preset_id = 7, .rounds = 2, .seq = 1}};
  records.add("Playlist", playlist::Playlist{3, "Evening", "Two steps", 10, sections});
  records.add("PlaylistCreatePayload", playlist::PlaylistCreatePayload{"Evening", "Two steps", 10, sections});

  // From the outside in, the opening braces start the list, its one sequence, that sequence's
  // phases and the first phase.
  const std::vector<stats::BreathSessionSequenceStats> sequences{{{{stats::BreathPhaseType::countdown, 10000, 1.0},
                                                                   {stats::BreathPhaseType::inhale, 4000, 1.0},
                                                                   {stats::BreathPhaseType::hold_in, 2000, 1.0},
                                                                   {stats::BreathPhaseType::exhale, 6000, 0.5},
                                                                   {stats::BreathPhaseType::hold_out, 1000, 0.0}}}};
  const auto finished = stats::BreathSessionCompletionType::finished;
  const auto skipped = stats::BreathSessionCompletionType::skipped;
  const auto snoozed = stats::BreathSessionCompletionType::snoozed;
  // Finished and skipped are written here, finished and snoozed in the payload below, so the three
  // completion types each appear. The second sample of both records also shows the missing
  // optional and the empty sequence list.
  records.add("BreathSessionStats",
              stats::BreathSessionStats{12, instant(0, 250000000), instant(30), finished, sequences},
              stats::BreathSessionStats{13, instant(60), std::nullopt, skipped, {}});
  records.add("BreathSessionStatsCreatePayload",
              stats::BreathSessionStatsCreatePayload{instant(0, 250000000), instant(30), finished, sequences},
              stats::BreathSessionStatsCreatePayload{instant(60), std::nullopt, snoozed, {}});

  // Spans exactly one day, 86400 seconds. The queries below are written with this filter and, for
  // two of them, without one, to show both forms of the field.
  const stats::AggregationDateFilter filter{instant(0), instant(86400)};
  records.add("AggregationQuery", stats::AggregationQuery{stats::AggregationPeriod::Week, filter},
              stats::AggregationQuery{stats::AggregationPeriod::DiscreteSession, std::nullopt});
  records.add("StreakQuery", stats::StreakQuery{filter}, stats::StreakQuery{std::nullopt});
  records.add("InsightsQuery", stats::InsightsQuery{filter});

  // A calendar date tied to no time zone, so the machine's own zone does not affect it.
  const auto day = local_days(2024y / March / 15);
  records.add("AggregationResult",
              stats::AggregationResult{
                  group(), {{stats::PeriodStart(day), group()}, {stats::PeriodStart(day + days(1)), group()}}});
  // Three days in a row: one practised, one rest day without a group and one with it, so both
  // forms of the rest day's optional are written.
  const stats::StreakRun run{stats::PracticedDay{day, group()}, stats::RestDay{day + days(1), std::nullopt},
                             stats::RestDay{day + days(2), group()}};
  records.add("StreakAggregation", stats::StreakAggregation{{{run}}, {run, run}},
              stats::StreakAggregation{{}, {std::nullopt, std::nullopt}});
  // Two of these alternatives hold a CountProgress, so the type alone cannot choose between them
  // and the index does. The last number is the percentage reached: 0.5 of 0.7 is 71.4, 8 of 20 is
  // 40, and 1 of 3 is 33.3.
  records.add("StreakCriteriaProgress",
              stats::StreakCriteriaProgress(std::in_place_index<stats::StreakCriteriaProgress::completion_rate>,
                                            stats::RateProgress{0.7, 0.5, 71.4}),
              stats::StreakCriteriaProgress(std::in_place_index<stats::StreakCriteriaProgress::breath_cycles>,
                                            stats::CountProgress{20, 8, 40}),
              stats::StreakCriteriaProgress(std::in_place_index<stats::StreakCriteriaProgress::min_session_count>,
                                            stats::CountProgress{3, 1, 33.3}));
  stats::StatsInsights insights;
  insights.totals = group();
  // The sum of the group's phase totals: 32 + 16 + 48 + 0.
  insights.total_breathing_seconds = 96;
  insights.first_session_date = instant(0);
  // The group's two sessions on 15 March 2024, a Friday, which is index 4 when Monday is 0.
  insights.weekday_counts = {0, 0, 0, 0, 2, 0, 0};
  stats::StatsInsights empty;
  // JSON has no NaN, so this sample shows the front end that a null can stand where it expects a
  // number.
  empty.exhale_inhale_ratio = std::numeric_limits<double>::quiet_NaN();  // written as null
  records.add("StatsInsights", insights, empty);

  records.add("SchedulerEvent", scheduler::SchedulerEvent{scheduler::Triggered{AppWindow::MicroBreath}},
              scheduler::SchedulerEvent{scheduler::Closed{AppWindow::BreathingPrompt}});
  records.add("NotificationPayload", settings::Notification{settings::NotificationType::BreathingPrompt, 30});
  records.add("NotificationAction", scheduler::NotificationAction{scheduler::StartNow{}},
              scheduler::NotificationAction{scheduler::Skip{}}, scheduler::NotificationAction{scheduler::Snooze{120}},
              scheduler::NotificationAction{scheduler::Finished{}});
  records.add("BreathingPatternConfig", settings::BreathingPatternConfig{},
              settings::BreathingPatternConfig{settings::BreathingPatternConfigPlaylist{3}});
  records.add("Shortcut", settings::Shortcut{"Focus on"});
  return records.text();
}

// Gives nothing when the file cannot be opened and an empty string when it is empty, so the caller
// can tell the two apart. Binary mode leaves line endings as they are on disk.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Difference {
  std::size_t line;
  std::string written, committed;
};
Difference first_difference(const std::string& written, const std::string& committed) {
  std::istringstream a(written), b(committed);
  std::string left, right;
  for (std::size_t line = 1;; ++line) {
    const bool more_left = static_cast<bool>(std::getline(a, left));
    const bool more_right = static_cast<bool>(std::getline(b, right));
    if (!more_left) left = "(end)";
    if (!more_right) right = "(end)";
    // The second condition stops the loop when both texts run out together. Texts that differ only
    // in the final newline get there, because getline drops it, and the result shows "(end)" on
    // both sides.
    if (left != right || (!more_left && !more_right)) return {line, left, right};
  }
}

int usage() {
  std::fputs("usage: tolvi_contract --write DIR | --check DIR\n", stderr);
  // Differs from the 1 that a failed write or check returns, so a script can tell a wrong call
  // from a stale file.
  return 2;
}

}  // namespace
}  // namespace tolvi

int main(int argc, char** argv) {
  using namespace tolvi;
  if (argc != 3) return usage();
  const std::string_view mode = argv[1];
  if (mode != "--write" && mode != "--check") return usage();
  const std::filesystem::path dir = argv[2];

  testing::TempDir logs("tolvi-contract");
  const auto built = context::build_app_context();
  // The three texts are built before the loop touches DIR, so a plug-in failure in commands_file
  // leaves the files there as they were.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"commands.json", commands_file(built, logs.path())},
      {"settings.json", settings_file()},
      {"records.json", records_file()},
  };

  int status = 0;
  for (const auto& [name, text] : files) {
    const auto path = dir / name;
    if (mode == "--write") {
      // Creates missing parents too, and changes nothing when the directory already exists, as it
      // does for the second and third file.
      std::filesystem::create_directories(dir);
      std::ofstream out(path, std::ios::binary);
      // A stream that could not be opened fails this insertion as well, so the one test also
      // reports a path that cannot be created.
      if (!(out << text)) {
        std::fprintf(stderr, "contract: cannot write %s\n", path.string().c_str());
        status = 1;
      }
      continue;
    }
    const auto committed = read_file(path);
    // An optional without a value equals no string, so a missing file counts as different.
    if (committed == text) continue;
    std::fprintf(stderr, "contract: %s differs from what this build writes (tolvi_contract --write %s makes it anew)\n",
                 path.string().c_str(), dir.string().c_str());
    // A file that could not be read has no line to show, so only the message above is printed for
    // it.
    if (committed) {
      const auto [line, written, found] = first_difference(text, *committed);
      std::fprintf(stderr, "  line %zu\n  written:   %s\n  committed: %s\n", line, written.c_str(), found.c_str());
    }
    // The loop goes on after a difference, so one run reports each file that is out of date.
    status = 1;
  }
  return status;
}
