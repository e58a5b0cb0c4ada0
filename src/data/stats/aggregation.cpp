#include "data/stats/aggregation.hpp"

namespace tolvi::data::stats {
namespace {

using namespace std::chrono;

std::string period_start_text(PeriodStart start) {
  const auto since_epoch = start.time_since_epoch();
  const seconds whole = floor<seconds>(since_epoch);
  return date_time_json_text(sys_seconds(whole), static_cast<std::uint32_t>((since_epoch - whole).count()));
}

}  // namespace

PeriodStart period_start(AggregationPeriod period, const UtcInstant& started, time::LocalTimes& local) {
  if (period == AggregationPeriod::DiscreteSession)
    return PeriodStart((started.seconds() + nanoseconds(started.subsec_nanos())).time_since_epoch());
  const LocalDate day = local.local_day(started.seconds());
  switch (period) {
    case AggregationPeriod::Week: return day - days(weekday_from_monday(day));
    case AggregationPeriod::Month: {
      const year_month_day date{day};
      return local_days(date.year() / date.month() / 1);
    }
    case AggregationPeriod::Year: return local_days(year_month_day{day}.year() / January / 1);
    case AggregationPeriod::Day:
    case AggregationPeriod::DiscreteSession: break;
  }
  return day;
}

AggregationResult aggregate_by_period(std::span<const BreathSessionStats> sessions, AggregationPeriod period,
                                      time::LocalTimes& local) {
  // Summing each session straight into its period's figures adds them in the order of the list,
  // as summing a list of each period's sessions would.
  std::map<PeriodStart, AggregatedStats> periods;
  for (const auto& session : sessions) add_session(periods[period_start(period, session.started_date, local)], session);

  AggregationResult result;
  AggregatedStats total;
  for (const auto& [start, stats] : periods) {
    total += stats;
    result.period_groups.emplace_hint(result.period_groups.end(), start, make_stats_group(stats));
  }
  result.total = make_stats_group(total);
  return result;
}

void AggregationResultForm::write(const AggregationResult& result, json::Writer& w) const {
  w.begin_object();
  w.key("total");
  w.write(result.total);
  w.key("period_groups");
  w.begin_object();
  for (const auto& [start, group] : result.period_groups) {
    w.key(period_start_text(start));
    w.write(group);
  }
  w.end_object();
  w.end_object();
}

}  // namespace tolvi::data::stats
