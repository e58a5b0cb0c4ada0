// The statistics commands end to end, through the command router on the headless shell, over
// synthetic databases of 1, 5 and 10 years at 10 sessions a day (each a 10 s countdown and 8 rounds
// of 4 phases, with mixed endings and completion). Every command is set against the floor: the
// same SQL stepped to its end with every column read, which no command can beat. A command's time
// runs from the router to its answer's text (wall clock). "FourAtOnce" issues the statistics view's
// four all-time commands together and waits for the last answer.
//
// "x_floor" is the command's time over the floor's, both measured in the same iterations: each
// command run is followed by an untimed plain read of the same rows, so a machine busy with other
// work slows both alike. Unless told otherwise on the command line, every benchmark is repeated
// and reported by its median (and mean, deviation and variation) over the repetitions.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/commands.hpp"
#include "data/startup.hpp"
#include "data/stats/calendar.hpp"
#include "data/stats/commands.hpp"
#include "platform/log/log.hpp"
#include "platform/shell/headless/headless.hpp"
#include "platform/sync/mutex.hpp"
#include "platform/time/local_zone.hpp"
#include "settings/settings.hpp"

namespace {

using namespace tolvi;
using namespace std::chrono;
using data::stats::BreathPhaseType;
using data::stats::BreathSessionCompletionType;
using shell::Json;

const sys_days today = sys_days(2026y / March / 13);
const char* const zone_name = "Europe/Berlin";

data::stats::BreathSessionSequenceStats plan(int kind) {
  data::stats::BreathSessionSequenceStats sequence{{{BreathPhaseType::countdown, 10000, 1.0}}};
  for (int round = 0; round < 8; ++round) {
    int i = 0;
    for (auto type :
         {BreathPhaseType::inhale, BreathPhaseType::hold_in, BreathPhaseType::exhale, BreathPhaseType::hold_out}) {
      double rate = 1.0;
      if (kind == 7) rate = round < 2 || (round == 2 && i < 2) ? 1.0 : round == 2 && i == 2 ? 0.4 : 0.0;  // skipped
      if (kind == 8) rate = round == 0 ? 0.37 : 0.0;                                                      // snoozed
      if (kind == 9 && round == 7) rate = 0.95;
      sequence.phases.push_back({type, 4000, rate});
      ++i;
    }
  }
  return sequence;
}

struct Database {
  std::filesystem::path dir;
  std::unique_ptr<shell::headless::Harness> harness;
  data::SharedConnection connection;
  time::Zone zone;

  explicit Database(int years) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvi-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    connection = *data::open_database(dir);
    auto presets = *data::init_breath_cycle_presets(connection);
    auto playlists = *data::init_playlist_tables(connection);
    auto sessions = *data::init_breath_session_stats_table(connection);
    zone = *time::Zone::named(zone_name);

    (void)connection->lock()->execute("BEGIN");
    const std::array<data::stats::BreathSessionSequenceStats, 10> plans{plan(0), plan(1), plan(2), plan(3), plan(4),
                                                                        plan(5), plan(6), plan(7), plan(8), plan(9)};
    for (int day = years * 365 - 1; day >= 0; --day) {
      for (int s = 0; s < 10; ++s) {
        const auto started = today - days(day) + hours(7 + s) + minutes(13) + milliseconds(123 + s);
        const auto type = s == 7   ? BreathSessionCompletionType::skipped
                          : s == 8 ? BreathSessionCompletionType::snoozed
                                   : BreathSessionCompletionType::finished;
        (void)sessions.create({data::stats::UtcInstant::from_sys(started),
                               data::stats::UtcInstant::from_sys(started + minutes(3)),
                               type,
                               {plans[s]}});
      }
    }
    (void)connection->lock()->execute("COMMIT");

    shell::Context context{.product_name = "Tolvi", .version = "0", .identifier = "io.tolviapp.breathe.app"};
    context.windows.push_back({.label = "settings", .title = "Settings", .visible = false});
    harness = std::make_unique<shell::headless::Harness>(context, today + hours(12));
    auto& app = harness->app();
    app.state().emplace<data::PresetRepositoryState>(std::move(presets));
    app.state().emplace<data::PlaylistRepositoryState>(std::move(playlists));
    app.state().emplace<data::SessionRepositoryState>(std::move(sessions));
    app.state().emplace<Mutex<settings::Settings>>();
    app.state().emplace<time::LocalZone>(time::LocalZone::pinned(zone));
    app.commands().set_dispatcher([](shell::App& a, const shell::Invocation& call) {
      if (auto data = data::dispatch_data_command(a, call)) return data;
      return data::stats::dispatch_stats_command(a, call);
    });
    if (!harness->start()) std::abort();
  }
  ~Database() {
    harness.reset();
    connection.reset();
    std::filesystem::remove_all(dir);
  }
};

Database& database(int years) {
  static std::map<int, std::unique_ptr<Database>> all;
  auto& db = all[years];
  if (!db) db = std::make_unique<Database>(years);
  return *db;
}

enum class Range { all, days7, days30, months12 };
const char* range_name(Range r) {
  switch (r) {
    case Range::all: return "all";
    case Range::days7: return "7d";
    case Range::days30: return "30d";
    case Range::months12: return "12m";
  }
  return "";
}

// As the statistics view forms them: from the start of the first day to the end of today, local.
std::optional<std::pair<data::stats::UtcInstant, data::stats::UtcInstant>> bounds(const time::Zone& zone, Range r) {
  const local_days local_today = floor<days>(zone.to_local(today + hours(12)));
  local_days first = local_today;
  if (r == Range::all) return std::nullopt;
  if (r == Range::days7) first = local_today - days(6);
  if (r == Range::days30) first = local_today - days(29);
  if (r == Range::months12) {
    const year_month_day d{local_today};
    first = local_days(year_month_day{d.year() - years(1), d.month(), d.day()}) + days(1);
  }
  return std::pair{data::stats::local_midnight_utc(zone, first),
                   data::stats::UtcInstant::from_sys(zone.start_of_day(local_today + days(1)) - milliseconds(1))};
}

Json filter_json(const time::Zone& zone, Range r) {
  auto b = bounds(zone, r);
  if (!b) return nullptr;
  return {{"from", data::stats::to_json_text(b->first)}, {"to", data::stats::to_json_text(b->second)}};
}

// Through the router to the answer's text, as the bridge would send it on; the fake page's own
// parsing of large answers is left out.
bool invoke(Database& db, const std::string& command, const Json& args) {
  auto ok = std::make_shared<bool>(false);
  auto responder = std::make_shared<shell::Responder>([ok](bool answered_ok, std::string text) {
    *ok = answered_ok;
    benchmark::DoNotOptimize(text.data());
  });
  db.harness->app().commands().invoke(db.harness->app(), shell::Invocation{command, args, "settings"}, responder);
  responder.reset();
  db.harness->settle();
  return *ok;
}

double seconds_since(steady_clock::time_point start) { return duration<double>(steady_clock::now() - start).count(); }

// The same SQL as the repository's read, stepped to the end, every column read; the rows read.
std::size_t read_plainly(Database& db, Range r) {
  const auto b = bounds(db.zone, r);
  auto connection = db.connection->lock();
  auto statement = b ? *connection->prepare(
                           "SELECT id, started_date, completed_date, completion_type, sequences FROM "
                           "breath_session_stats WHERE started_date >= ?1 AND started_date < ?2 "
                           "ORDER BY started_date DESC")
                     : *connection->prepare(
                           "SELECT id, started_date, completed_date, completion_type, sequences FROM "
                           "breath_session_stats ORDER BY started_date DESC");
  if (b) (void)statement.bind_all(data::stats::to_sql_text(b->first), data::stats::to_sql_text(b->second));
  std::size_t rows = 0;
  std::size_t bytes = 0;
  while (*statement.step()) {
    ++rows;
    bytes += static_cast<std::size_t>(statement.column_int64(0));
    for (int column = 1; column < 5; ++column) bytes += statement.column_text(column).size();
  }
  benchmark::DoNotOptimize(bytes);
  return rows;
}

void BM_Floor(benchmark::State& state, int years, Range r) {
  Database& db = database(years);
  std::size_t rows = 0;
  for (auto _ : state) rows = read_plainly(db, r);
  state.counters["rows"] = static_cast<double>(rows);
}

// Times `body` in each iteration, then (untimed) the plain read of `r`'s rows, for x_floor.
template <class Body>
void against_floor(benchmark::State& state, Database& db, Range r, Body body) {
  double command = 0.0;
  double floor_read = 0.0;
  for (auto _ : state) {
    const auto start = steady_clock::now();
    body();
    command += seconds_since(start);
    state.PauseTiming();
    const auto floor_start = steady_clock::now();
    read_plainly(db, r);
    floor_read += seconds_since(floor_start);
    state.ResumeTiming();
  }
  if (floor_read > 0.0) state.counters["x_floor"] = command / floor_read;
}

void BM_Command(benchmark::State& state, int years, std::string command, Range r) {
  Database& db = database(years);
  Json args = Json::object();
  if (command == "get_stats_aggregation") {
    args = {{"query",
             {{"period", r == Range::days7 || r == Range::days30 ? "Day" : "Month"},
              {"created_date_filter", filter_json(db.zone, r)}}}};
  } else if (command != "get_todays_streak_completion_progress") {
    args = {{"query", {{"created_date_filter", filter_json(db.zone, r)}}}};
  }
  against_floor(state, db, r, [&] {
    if (!invoke(db, command, args)) state.SkipWithError("the command failed");
  });
}

void BM_FourAtOnce(benchmark::State& state, int years) {
  Database& db = database(years);
  against_floor(state, db, Range::all, [&] {
    auto answered = std::make_shared<int>(0);
    auto& app = db.harness->app();
    for (auto [command, args] :
         {std::pair<const char*, Json>{"get_stats_aggregation",
                                       {{"query", {{"period", "Month"}, {"created_date_filter", nullptr}}}}},
          {"get_streaks_aggregation", {{"query", {{"created_date_filter", nullptr}}}}},
          {"get_todays_streak_completion_progress", Json::object()},
          {"get_stats_insights", {{"query", {{"created_date_filter", nullptr}}}}}}) {
      auto responder =
          std::make_shared<shell::Responder>([answered](bool ok, const std::string&) { *answered += ok ? 1 : 0; });
      app.commands().invoke(app, shell::Invocation{command, args, "settings"}, responder);
    }
    db.harness->settle();
    if (*answered != 4) state.SkipWithError("not every command answered");
  });
}

// fmt builds the names: g++ 12 warns falsely on chains of std::string additions.
void register_all() {
  for (int years : {1, 5, 10}) {
    for (Range r : {Range::all, Range::days7, Range::days30, Range::months12}) {
      benchmark::RegisterBenchmark(fmt::format("Floor/{}y/{}", years, range_name(r)).c_str(), BM_Floor, years, r)
          ->Unit(benchmark::kMillisecond);
      for (const char* command : {"get_stats_aggregation", "get_streaks_aggregation", "get_stats_insights"})
        benchmark::RegisterBenchmark(fmt::format("{}/{}y/{}", command, years, range_name(r)).c_str(), BM_Command, years,
                                     std::string(command), r)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(fmt::format("get_todays_streak_completion_progress/{}y", years).c_str(), BM_Command,
                                 years, std::string("get_todays_streak_completion_progress"), Range::days7)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(fmt::format("FourAtOnce/{}y/all", years).c_str(), BM_FourAtOnce, years)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tolvi::log::set_level(tolvi::log::Level::warn);  // the timing lines would drown the table
  // The defaults come first, so the same flags given on the command line win.
  std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=5"),
                          const_cast<char*>("--benchmark_report_aggregates_only=true")};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
