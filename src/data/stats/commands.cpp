/*
 * Answers the statistics commands by name. A handler gathers what the call needs into a Frame,
 * reads its arguments or settings, and passes run_frame a way to read sessions and a maker of the
 * object that sums them. The task then locks the repository, streams each session into that
 * object, asks it for the answer and writes the answer as JSON. Errors found before the task is
 * made are returned at once through failed(). The objects that sum share one shape, add(session)
 * and answer(now), which is what lets one template serve them all.
 */
#include "data/stats/commands.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "data/startup.hpp"
#include "data/stats/aggregation.hpp"
#include "data/stats/insights.hpp"
#include "data/stats/streaks.hpp"
#include "platform/json/json.hpp"
#include "platform/log/log.hpp"
#include "platform/sync/mutex.hpp"
#include "platform/time/local_zone.hpp"
#include "settings/settings.hpp"

namespace tolvi::data::stats {
namespace {

const log::Target log_aggregation{"tolvi_lib::data::stats::aggregation"};
const log::Target log_insights{"tolvi_lib::data::stats::insights"};

// Whatever went wrong with the read, the pages get this one text.
constexpr std::string_view read_failure = "failed to connect to repository";

using Filter = std::optional<AggregationDateFilter>;

// What one call carries into its task.
struct Frame {
  // The task can read this after the handler has returned, so it must view static text, not the
  // call's own string.
  std::string_view command;  // one of the literals below
  const log::Target* timing_log;
  std::shared_ptr<SessionRepositoryState> repo;
  time::Zone zone;
  const rt::Clock* clock;
  // prepare leaves this at its default; each handler sets it before run_frame. The time logged
  // therefore includes the wait for the repository lock, but not the reading of the query.
  rt::SteadyTime start;

  UtcInstant now() const { return UtcInstant::from_sys(clock->system_now()); }
};

std::int64_t elapsed_ms(const rt::Clock& clock, rt::SteadyTime start) {
  const rt::Duration elapsed = clock.now() - start;
  // A negative difference is logged as 0; fractions of a millisecond are cut off, so 12.9 ms
  // becomes 12.
  if (elapsed < rt::Duration::zero()) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

// Room for an answer's text, made at once: a group of figures (a period's, a streak day's) takes a
// little less than this.
constexpr std::size_t group_text_size = 450;

// The extra group is the total: three periods reserve 4 * 450 = 1800 characters.
std::size_t text_size(const AggregationResult& result) { return (result.period_groups.size() + 1) * group_text_size; }

std::size_t text_size(const StreakAggregation& result) {
  // Counts days, not runs, and adds the current and longest streaks on top of the list. Runs of 3
  // and 2 days with a longest streak of 3 and no current one give (5 + 3 + 1) * 450 = 4050.
  std::size_t days = 0;
  for (const StreakRun& run : result.streaks.streaks) days += run.size();
  if (result.computed.current_streak) days += result.computed.current_streak->size();
  if (result.computed.longest_streak) days += result.computed.longest_streak->size();
  return (days + 1) * group_text_size;
}

std::size_t text_size(const StreakCriteriaProgress&) { return 0; }
std::size_t text_size(const StatsInsights&) { return 2 * group_text_size; }

// `read(repo, frame, visit)` hands the sessions over one by one; `make_sums(local times)` makes what
// takes them (`add`) and then gives the answer for the instant read after them (`answer(now)`).
template <class Read, class MakeSums>
shell::ReplyTask run_frame(Frame frame, Read read, MakeSums make_sums) {
  // The parameters come by value because a coroutine outlives the handler's locals. This object is
  // declared before the sums, which may point to it, so it is destroyed after them.
  time::LocalTimes local(frame.zone);
  auto sums = make_sums(local);
  // Declared outside the locked block to survive the unlock. It stays empty when the read fails,
  // and that is what the check after the block relies on.
  std::optional<decltype(sums.answer(UtcInstant{}))> answer;
  {
    auto repo = co_await frame.repo->lock();
    // The scan runs without suspending, so the sessions come from one uninterrupted hold of the
    // lock, and the visitor may refer to the local sums.
    const RepositoryResult<> scanned = read(*repo, frame, [&sums](const SessionView& session) { sums.add(session); });
    if (scanned) {
      // The clock is read after the lock wait and the scan, so a call that was held up past
      // midnight is answered for the new day.
      answer.emplace(sums.answer(frame.now()));
      frame.timing_log->info("{}[performance]: {}ms", frame.command, elapsed_ms(*frame.clock, frame.start));
    } else {
      frame.timing_log->error("{} failed: {}", frame.command, to_string(scanned.error()));
    }
  }
  if (!answer) co_return std::unexpected(std::string(read_failure));
  co_return shell::JsonText{json::to_string(*answer, text_size(*answer))};
}

using Visit = BreathSessionStatsRepository::Visit;

// Hands over the sessions of the query's filter, or all of them.
auto filtered(Filter filter) {
  // The filter is captured by value, since the query it comes from is gone when the task runs.
  return [filter](const BreathSessionStatsRepository& repo, const Frame&, const Visit& visit) {
    return filter ? repo.scan_in_range(filter->from, filter->to, visit) : repo.scan_all(visit);
  };
}

std::string state_missing_error(std::string_view state, std::string_view command) {
  return fmt::format("state `{}` of command `{}` is not registered", state, command);
}

// The shared states every command needs, or the error of the first one missing.
std::expected<Frame, std::string> prepare(shell::App& app, std::string_view command, const log::Target& timing_log) {
  auto repo = app.state().try_get<SessionRepositoryState>();
  if (!repo) return std::unexpected(state_missing_error("repo", command));
  auto zones = app.state().try_get<time::LocalZone>();
  if (!zones) return std::unexpected(state_missing_error("zone", command));
  // The frame keeps only the clock's address, so the clock must outlive the task. The repository,
  // by contrast, is kept alive by the frame's shared pointer.
  const rt::Clock& clock = app.runtime().clock();
  // One reading for the whole call, so that all its dates agree.
  return Frame{command, &timing_log, std::move(repo), zones->now(), &clock, {}};
}

// Copied under the settings lock, which is released before the repository is awaited.
std::expected<settings::SessionStreakCriteria, std::string> copy_criteria(shell::App& app, std::string_view command) {
  auto settings = app.state().try_get<Mutex<settings::Settings>>();
  if (!settings) return std::unexpected(state_missing_error("settingsState", command));
  // The temporary lock lives until the end of this statement, so the criteria are fully copied
  // before it is released.
  return settings->lock()->streak_settings.criteria;
}

shell::Reply failed(std::string error) { return std::unexpected(std::move(error)); }

// Gives PeriodSums the shape run_frame expects. The instant is ignored because period starts
// depend on the sessions and the zone alone.
struct AggregationAnswer {
  PeriodSums periods;
  void add(const SessionView& session) { periods.add(session); }
  AggregationResult answer(UtcInstant) const { return periods.result(); }
};

shell::Outcome get_stats_aggregation(shell::App& app, const shell::Invocation& call) {
  // Shared state is checked before the argument, so a missing state is reported even when the
  // query is unreadable as well.
  auto frame = prepare(app, "get_stats_aggregation", log_aggregation);
  if (!frame) return failed(std::move(frame.error()));
  auto query = shell::read_json_arg<AggregationQuery>(call, "query");
  if (!query) return failed(std::move(query.error()));
  frame->start = frame->clock->now();
  // The sums are made inside the task, not here, because they point to the LocalTimes that lives
  // there.
  return run_frame(
      std::move(*frame), filtered(query->created_date_filter),
      [period = query->period](time::LocalTimes& local) { return AggregationAnswer{PeriodSums(period, local)}; });
}

struct StreakAnswer {
  DaySums days;
  time::LocalTimes* local;
  Filter filter;
  settings::SessionStreakCriteria criteria;

  void add(const SessionView& session) { days.add(session); }
  // Called once, after the last session, as take() hands the collected days on.
  StreakAggregation answer(UtcInstant now) {
    // With a filter ending on 10 March and a clock at 15 March, the streaks are judged as of 10
    // March. The runs and their summary must get the same day.
    const LocalDate today = reference_day(*local, filter, now);
    return summarize_streaks(build_streak_runs(criteria, days.take(), today), criteria, today);
  }
};

shell::Outcome get_streaks_aggregation(shell::App& app, const shell::Invocation& call) {
  constexpr std::string_view command = "get_streaks_aggregation";
  auto frame = prepare(app, command, log_aggregation);
  if (!frame) return failed(std::move(frame.error()));
  auto query = shell::read_json_arg<StreakQuery>(call, "query");
  if (!query) return failed(std::move(query.error()));
  frame->start = frame->clock->now();
  // Copied before the task exists, so a settings change made while the task waits does not affect
  // this answer.
  auto criteria = copy_criteria(app, command);
  if (!criteria) return failed(std::move(criteria.error()));
  return run_frame(std::move(*frame), filtered(query->created_date_filter),
                   [filter = query->created_date_filter, criteria = std::move(*criteria)](time::LocalTimes& local) {
                     return StreakAnswer{DaySums(local), &local, filter, criteria};
                   });
}

// Today's sessions: from local midnight today to local midnight tomorrow.
RepositoryResult<> read_today(const BreathSessionStatsRepository& repo, const Frame& frame, const Visit& visit) {
  time::LocalTimes local(frame.zone);
  // Read under the repository lock, so the day is the one on which the scan happens, not the one
  // on which the call arrived.
  const LocalDate today = local.local_day(frame.now().seconds());
  // Both bounds go through the zone instead of adding 24 hours to the first, since a local day can
  // last 23 or 25 hours when the clocks change.
  return repo.scan_in_range(local_midnight_utc(frame.zone, today),
                            local_midnight_utc(frame.zone, today + std::chrono::days(1)), visit);
}

struct TodayAnswer {
  settings::StreakMinCompletion goal;
  AggregatedStats today;
  // No grouping by date is needed here: read_today hands over a single day.
  void add(const SessionView& session) { add_session(today, session); }
  StreakCriteriaProgress answer(UtcInstant) const { return todays_progress(goal, today); }
};

shell::Outcome get_todays_streak_completion_progress(shell::App& app, const shell::Invocation&) {
  constexpr std::string_view command = "get_todays_streak_completion_progress";
  auto frame = prepare(app, command, log_aggregation);
  if (!frame) return failed(std::move(frame.error()));
  frame->start = frame->clock->now();
  auto criteria = copy_criteria(app, command);
  if (!criteria) return failed(std::move(criteria.error()));
  return run_frame(std::move(*frame), read_today, [goal = criteria->min_completion](time::LocalTimes&) {
    return TodayAnswer{goal, {}};
  });
}

struct InsightsAnswer {
  InsightsSums sums;
  time::LocalTimes* local;
  Filter filter;

  void add(const SessionView& session) { sums.add(session); }
  StatsInsights answer(UtcInstant now) const {
    // Stays empty without a filter; InsightsSums::result then starts the span at the first active
    // date.
    std::optional<LocalDate> start;
    if (filter) start = local->local_day(filter->from.seconds());
    return sums.result(start, reference_day(*local, filter, now));
  }
};

shell::Outcome get_stats_insights(shell::App& app, const shell::Invocation& call) {
  auto frame = prepare(app, "get_stats_insights", log_insights);
  if (!frame) return failed(std::move(frame.error()));
  auto query = shell::read_json_arg<InsightsQuery>(call, "query");
  if (!query) return failed(std::move(query.error()));
  frame->start = frame->clock->now();
  return run_frame(std::move(*frame), filtered(query->created_date_filter),
                   [filter = query->created_date_filter](time::LocalTimes& local) {
                     return InsightsAnswer{InsightsSums(local), &local, filter};
                   });
}

using Command = shell::Outcome (*)(shell::App&, const shell::Invocation&);
// Dispatch compares these names, while log lines and errors use the literals inside the handlers,
// so a renamed command has to change in both places.
constexpr std::array<std::pair<std::string_view, Command>, 4> commands = {{
    {"get_stats_aggregation", get_stats_aggregation},
    {"get_streaks_aggregation", get_streaks_aggregation},
    {"get_todays_streak_completion_progress", get_todays_streak_completion_progress},
    {"get_stats_insights", get_stats_insights},
}};

}  // namespace

std::optional<shell::Outcome> dispatch_stats_command(shell::App& app, const shell::Invocation& call) {
  const std::string_view name = call.command;
  for (const auto& [command, run] : commands)
    if (name == command) return run(app, call);
  // No value means the name is not one of these; a failed command still gives an outcome, carrying
  // its error.
  return std::nullopt;
}

std::vector<std::string> stats_command_names() {
  std::vector<std::string> names;
  names.reserve(commands.size());
  for (const auto& entry : commands) names.emplace_back(entry.first);
  return names;
}

}  // namespace tolvi::data::stats
