#include "data/stats/commands.hpp"

#include <optional>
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
#include "platform/time/zone.hpp"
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
  std::string_view command;  // one of the literals below
  const log::Target* timing_log;
  std::shared_ptr<SessionRepositoryState> repo;
  time::Zone zone;
  const rt::Clock* clock;
  rt::SteadyTime start;
  std::shared_ptr<shell::Responder> responder;

  UtcInstant now() const { return UtcInstant::from_sys(clock->system_now()); }
};

std::int64_t elapsed_ms(const rt::Clock& clock, rt::SteadyTime start) {
  const rt::Duration elapsed = clock.now() - start;
  if (elapsed < rt::Duration::zero()) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

// Room for an answer's text, made at once: a group of figures (a period's, a streak day's) takes a
// little less than this.
constexpr std::size_t group_text_size = 450;

std::size_t text_size(const AggregationResult& result) { return (result.period_groups.size() + 1) * group_text_size; }

std::size_t text_size(const StreakAggregation& result) {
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
asio::awaitable<void> run_frame(Frame frame, Read read, MakeSums make_sums) {
  time::LocalTimes local(frame.zone);
  auto sums = make_sums(local);
  std::optional<decltype(sums.answer(UtcInstant{}))> answer;
  {
    auto repo = co_await frame.repo->lock();
    const RepositoryResult<> scanned = read(*repo, frame, [&sums](const SessionView& session) { sums.add(session); });
    if (scanned) {
      answer.emplace(sums.answer(frame.now()));
      frame.timing_log->info("{}[performance]: {}ms", frame.command, elapsed_ms(*frame.clock, frame.start));
    }
  }
  if (!answer) {
    frame.responder->reject(read_failure);
    co_return;
  }
  frame.responder->resolve_text(json::to_string(*answer, text_size(*answer)));
}

using Visit = BreathSessionStatsRepository::Visit;

// Hands over the sessions of the query's filter, or all of them.
auto filtered(Filter filter) {
  return [filter = std::move(filter)](const BreathSessionStatsRepository& repo, const Frame&, const Visit& visit) {
    return filter ? repo.scan_in_range(filter->from, filter->to, visit) : repo.scan_all(visit);
  };
}

std::string state_missing_error(std::string_view state, std::string_view command) {
  return fmt::format("state `{}` of command `{}` is not registered", state, command);
}

// The shared states every command needs; none (and the call answered) when one is missing.
std::optional<Frame> prepare(shell::App& app, shell::Invocation& call, std::string_view command,
                             const log::Target& timing_log) {
  auto repo = app.state().try_get<SessionRepositoryState>();
  if (!repo) {
    call.responder->reject(std::string_view(state_missing_error("repo", command)));
    return std::nullopt;
  }
  auto zone = app.state().try_get<time::Zone>();
  if (!zone) {
    call.responder->reject(std::string_view(state_missing_error("zone", command)));
    return std::nullopt;
  }
  const rt::Clock& clock = app.runtime().clock();
  return Frame{command, &timing_log, std::move(repo), *zone, &clock, {}, call.responder};
}

template <class Query>
std::optional<Query> read_query(shell::Invocation& call) {
  auto query = shell::read_json_arg<Query>(call, "query");
  if (!query) {
    call.responder->reject(std::string_view(query.error()));
    return std::nullopt;
  }
  return std::move(*query);
}

// Copied under the settings lock, which is released before the repository is awaited.
std::optional<settings::SessionStreakCriteria> copy_criteria(shell::App& app, shell::Invocation& call,
                                                             std::string_view command) {
  auto settings = app.state().try_get<Mutex<settings::Settings>>();
  if (!settings) {
    call.responder->reject(std::string_view(state_missing_error("settingsState", command)));
    return std::nullopt;
  }
  return settings->lock()->streak_settings.criteria;
}

struct AggregationAnswer {
  PeriodSums periods;
  void add(const SessionView& session) { periods.add(session); }
  AggregationResult answer(UtcInstant) const { return periods.result(); }
};

void get_stats_aggregation(shell::App& app, shell::Invocation& call) {
  auto frame = prepare(app, call, "get_stats_aggregation", log_aggregation);
  if (!frame) return;
  auto query = read_query<AggregationQuery>(call);
  if (!query) return;
  frame->start = frame->clock->now();
  app.runtime().spawn(run_frame(std::move(*frame), filtered(query->created_date_filter),
                                [period = query->period](time::LocalTimes& local) {
                                  return AggregationAnswer{PeriodSums(period, local)};
                                }));
}

struct StreakAnswer {
  DaySums days;
  time::LocalTimes* local;
  Filter filter;
  settings::SessionStreakCriteria criteria;

  void add(const SessionView& session) { days.add(session); }
  StreakAggregation answer(UtcInstant now) {
    const LocalDate today = reference_day(*local, filter, now);
    return summarize_streaks(build_streak_runs(criteria, days.take(), today), criteria, today);
  }
};

void get_streaks_aggregation(shell::App& app, shell::Invocation& call) {
  constexpr std::string_view command = "get_streaks_aggregation";
  auto frame = prepare(app, call, command, log_aggregation);
  if (!frame) return;
  auto query = read_query<StreakQuery>(call);
  if (!query) return;
  frame->start = frame->clock->now();
  auto criteria = copy_criteria(app, call, command);
  if (!criteria) return;
  app.runtime().spawn(run_frame(std::move(*frame), filtered(query->created_date_filter),
                                [filter = query->created_date_filter, criteria = std::move(*criteria)](
                                    time::LocalTimes& local) {
                                  return StreakAnswer{DaySums(local), &local, filter, criteria};
                                }));
}

// Today's sessions: from local midnight today to local midnight tomorrow.
RepositoryResult<> read_today(const BreathSessionStatsRepository& repo, const Frame& frame, const Visit& visit) {
  time::LocalTimes local(frame.zone);
  const LocalDate today = local.local_day(frame.now().seconds());
  return repo.scan_in_range(local_midnight_utc(frame.zone, today),
                            local_midnight_utc(frame.zone, today + std::chrono::days(1)), visit);
}

struct TodayAnswer {
  settings::StreakMinCompletion goal;
  AggregatedStats today;
  void add(const SessionView& session) { add_session(today, session); }
  StreakCriteriaProgress answer(UtcInstant) const { return todays_progress(goal, today); }
};

void get_todays_streak_completion_progress(shell::App& app, shell::Invocation& call) {
  constexpr std::string_view command = "get_todays_streak_completion_progress";
  auto frame = prepare(app, call, command, log_aggregation);
  if (!frame) return;
  frame->start = frame->clock->now();
  auto criteria = copy_criteria(app, call, command);
  if (!criteria) return;
  app.runtime().spawn(run_frame(std::move(*frame), read_today, [goal = criteria->min_completion](time::LocalTimes&) {
    return TodayAnswer{goal, {}};
  }));
}

struct InsightsAnswer {
  InsightsSums sums;
  time::LocalTimes* local;
  Filter filter;

  void add(const SessionView& session) { sums.add(session); }
  StatsInsights answer(UtcInstant now) const {
    std::optional<LocalDate> start;
    if (filter) start = local->local_day(filter->from.seconds());
    return sums.result(start, reference_day(*local, filter, now));
  }
};

void get_stats_insights(shell::App& app, shell::Invocation& call) {
  auto frame = prepare(app, call, "get_stats_insights", log_insights);
  if (!frame) return;
  auto query = read_query<InsightsQuery>(call);
  if (!query) return;
  frame->start = frame->clock->now();
  app.runtime().spawn(run_frame(std::move(*frame), filtered(query->created_date_filter),
                                [filter = query->created_date_filter](time::LocalTimes& local) {
                                  return InsightsAnswer{InsightsSums(local), &local, filter};
                                }));
}

}  // namespace

bool dispatch_stats_command(shell::App& app, shell::Invocation& call) {
  const std::string_view name = call.command;
  if (name == "get_stats_aggregation") {
    get_stats_aggregation(app, call);
  } else if (name == "get_streaks_aggregation") {
    get_streaks_aggregation(app, call);
  } else if (name == "get_todays_streak_completion_progress") {
    get_todays_streak_completion_progress(app, call);
  } else if (name == "get_stats_insights") {
    get_stats_insights(app, call);
  } else {
    return false;
  }
  return true;
}

}  // namespace tolvi::data::stats
