#pragma once
// The figures of every calendar period (or of every session apart) and of all sessions together.
//
// A session's period start is a date and time of day without a zone: for DiscreteSession its own
// UTC start; otherwise, at 00:00:00, its local date (Day), the Monday on or before it (Week), the
// first of its month (Month) or January 1 of its year (Year). Keys are written like session dates
// ("2024-03-11T00:00:00Z", a fraction only when there is one), in ascending order.
#include <chrono>
#include <map>
#include <span>

#include "data/stats/calendar.hpp"
#include "data/stats/figures.hpp"
#include "data/stats/queries.hpp"
#include "data/stats/session_records.hpp"
#include "platform/time/zone.hpp"

namespace tolvi::data::stats {

using PeriodStart = std::chrono::local_time<std::chrono::nanoseconds>;

struct AggregationResult {
  StatsGroup total;  // the nine figures summed over the periods in their order
  std::map<PeriodStart, StatsGroup> period_groups;
};

PeriodStart period_start(AggregationPeriod period, const UtcInstant& started, time::LocalTimes& local);

// Sums sessions into their periods as they are handed over, each straight into its period's
// figures, so the figures are those of the period's sessions in the order given.
class PeriodSums {
 public:
  PeriodSums(AggregationPeriod period, time::LocalTimes& local) : period_(period), local_(&local) {}
  PeriodSums(PeriodSums&&) = default;
  PeriodSums(const PeriodSums&) = delete;

  void add(const SessionView& session);
  AggregationResult result() const;

 private:
  AggregationPeriod period_;
  time::LocalTimes* local_;
  std::map<PeriodStart, AggregatedStats> periods_;
  // Sessions come in time order, mostly several to a period: the last period's sums, kept.
  PeriodStart last_start_;
  AggregatedStats* last_ = nullptr;
};

AggregationResult aggregate_by_period(std::span<const BreathSessionStats> sessions, AggregationPeriod period,
                                      time::LocalTimes& local);

// {"total": StatsGroup, "period_groups": {key: StatsGroup, ...}}.
struct AggregationResultForm {
  bool read(json::Node n, AggregationResult&) const { return n.fail("aggregation results are not read"); }
  void write(const AggregationResult& result, json::Writer& w) const;
};
constexpr AggregationResultForm json_form(json::For<AggregationResult>) { return {}; }

}  // namespace tolvi::data::stats
