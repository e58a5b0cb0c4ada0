/*
 * Sorts sessions into periods and sums the figures of each. PeriodSums::add asks period_start for
 * the session's key and has add_session put the figures into that key's map entry; result() turns
 * the sums into groups and adds them up for the total. The LocalTimes is kept by pointer, so it
 * must outlive the adding.
 */
#include "data/stats/aggregation.hpp"

namespace tolvi::data::stats {
namespace {

using namespace std::chrono;

DateTimeJsonText period_start_text(PeriodStart start) {
  const auto since_epoch = start.time_since_epoch();
  // floor rounds towards the past, so the fraction stays non-negative before 1970 too: -0.25 s
  // splits into -1 s and 750000000 ns.
  const seconds whole = floor<seconds>(since_epoch);
  return {sys_seconds(whole), static_cast<std::uint32_t>((since_epoch - whole).count())};
}

}  // namespace

PeriodStart period_start(AggregationPeriod period, const UtcInstant& started, time::LocalTimes& local) {
  if (period == AggregationPeriod::DiscreteSession)
    return PeriodStart((started.seconds() + nanoseconds(started.subsec_nanos())).time_since_epoch());
  const LocalDate day = local.local_day(started.seconds());
  switch (period) {
    // Wednesday 2024-03-13 has weekday 2, which gives Monday 2024-03-11.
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

void PeriodSums::add(const SessionView& session) {
  const PeriodStart start = period_start(period_, session.started_date, *local_);
  // A map's entries keep their address while others are inserted, so last_ stays valid. The null
  // test covers the first session, whose key could equal the initial last_start_.
  if (last_ == nullptr || last_start_ != start) {
    last_ = &periods_[start];
    last_start_ = start;
  }
  add_session(*last_, session);
}

AggregationResult PeriodSums::result() const {
  AggregationResult result;
  AggregatedStats total;
  for (const auto& [start, stats] : periods_) {
    total += stats;
    result.period_groups.emplace_hint(result.period_groups.end(), start, make_stats_group(stats));
  }
  result.total = make_stats_group(total);
  return result;
}

AggregationResult aggregate_by_period(std::span<const BreathSessionStats> sessions, AggregationPeriod period,
                                      time::LocalTimes& local) {
  PeriodSums sums(period, local);
  for (const auto& session : sessions) sums.add(session);
  return sums.result();
}

void AggregationResultForm::write(const AggregationResult& result, json::Writer& w) const {
  w.begin_object();
  w.key("total");
  w.write(result.total);
  w.key("period_groups");
  w.begin_object();
  for (const auto& [start, group] : result.period_groups) {
    w.key(period_start_text(start).view());
    w.write(group);
  }
  w.end_object();
  w.end_object();
}

}  // namespace tolvi::data::stats
