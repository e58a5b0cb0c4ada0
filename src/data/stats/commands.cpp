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

using Sessions = std::vector<BreathSessionStats>;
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

// `read(repo, frame)` reads the sessions; `compute(sessions, local times, now)` makes the answer,
// `now` being read after the sessions.
template <class Read, class Compute>
asio::awaitable<void> run_frame(Frame frame, Read read, Compute compute) {
  using Answer = decltype(compute(std::declval<const Sessions&>(), std::declval<time::LocalTimes&>(), UtcInstant{}));
  std::optional<Answer> answer;
  {
    auto repo = co_await frame.repo->lock();
    const RepositoryResult<Sessions> sessions = read(*repo, frame);
    if (sessions) {
      time::LocalTimes local(frame.zone);
      answer.emplace(compute(*sessions, local, frame.now()));
      frame.timing_log->info("{}[performance]: {}ms", frame.command, elapsed_ms(*frame.clock, frame.start));
    }
  }
  if (!answer) {
    frame.responder->reject(read_failure);
    co_return;
  }
  frame.responder->resolve_text(json::to_string(*answer));
}

// Reads the sessions of the query's filter, or all of them.
auto filtered(Filter filter) {
  return [filter = std::move(filter)](const BreathSessionStatsRepository& repo, const Frame&) {
    return filter ? repo.find_in_range(filter->from, filter->to) : repo.find_all();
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

void get_stats_aggregation(shell::App& app, shell::Invocation& call) {
  auto frame = prepare(app, call, "get_stats_aggregation", log_aggregation);
  if (!frame) return;
  auto query = read_query<AggregationQuery>(call);
  if (!query) return;
  frame->start = frame->clock->now();
  app.runtime().spawn(run_frame(std::move(*frame), filtered(query->created_date_filter),
                                [period = query->period](const Sessions& sessions, time::LocalTimes& local, UtcInstant) {
                                  return aggregate_by_period(sessions, period, local);
                                }));
}

void get_streaks_aggregation(shell::App& app, shell::Invocation& call) {
  constexpr std::string_view command = "get_streaks_aggregation";
  auto frame = prepare(app, call, command, log_aggregation);
  if (!frame) return;
  auto query = read_query<StreakQuery>(call);
  if (!query) return;
  frame->start = frame->clock->now();
  auto criteria = copy_criteria(app, call, command);
  if (!criteria) return;
  app.runtime().spawn(run_frame(
      std::move(*frame), filtered(query->created_date_filter),
      [filter = query->created_date_filter, criteria = std::move(*criteria)](
          const Sessions& sessions, time::LocalTimes& local, UtcInstant now) {
        const LocalDate today = reference_day(local, filter, now);
        return summarize_streaks(build_streak_runs(criteria, figures_by_day(sessions, local), today), criteria, today);
      }));
}

// Today's sessions: from local midnight today to local midnight tomorrow.
RepositoryResult<Sessions> read_today(const BreathSessionStatsRepository& repo, const Frame& frame) {
  time::LocalTimes local(frame.zone);
  const LocalDate today = local.local_day(frame.now().seconds());
  return repo.find_in_range(local_midnight_utc(frame.zone, today),
                            local_midnight_utc(frame.zone, today + std::chrono::days(1)));
}

void get_todays_streak_completion_progress(shell::App& app, shell::Invocation& call) {
  constexpr std::string_view command = "get_todays_streak_completion_progress";
  auto frame = prepare(app, call, command, log_aggregation);
  if (!frame) return;
  frame->start = frame->clock->now();
  auto criteria = copy_criteria(app, call, command);
  if (!criteria) return;
  app.runtime().spawn(run_frame(std::move(*frame), read_today,
                                [goal = criteria->min_completion](const Sessions& sessions, time::LocalTimes&,
                                                                  UtcInstant) {
                                  return todays_progress(goal, accumulate_sessions(sessions));
                                }));
}

void get_stats_insights(shell::App& app, shell::Invocation& call) {
  auto frame = prepare(app, call, "get_stats_insights", log_insights);
  if (!frame) return;
  auto query = read_query<InsightsQuery>(call);
  if (!query) return;
  frame->start = frame->clock->now();
  app.runtime().spawn(run_frame(
      std::move(*frame), filtered(query->created_date_filter),
      [filter = query->created_date_filter](const Sessions& sessions, time::LocalTimes& local, UtcInstant now) {
        std::optional<LocalDate> start;
        if (filter) start = local.local_day(filter->from.seconds());
        return compute_insights(sessions, start, reference_day(local, filter, now), local);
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
