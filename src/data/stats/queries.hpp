#pragma once
// What the pages send to the four statistics commands. Each is read strictly: a JSON object whose
// unknown keys are ignored, a key given twice refused, a missing required key refused; a date filter
// bound is an RFC 3339 date-time with any offset, converted to UTC, and one outside the years 0000 to
// 9999 is refused like any other unreadable argument.
#include <optional>

#include "data/stats/instant.hpp"
#include "platform/json/json.hpp"

namespace tolvi::data::stats {

// The sessions with from <= started_date < to.
struct AggregationDateFilter {
  UtcInstant from;
  UtcInstant to;
  friend bool operator==(const AggregationDateFilter&, const AggregationDateFilter&) = default;
};
constexpr auto json_form(json::For<AggregationDateFilter>) {
  using F = AggregationDateFilter;
  return json::record<F>("AggregationDateFilter", json::field("from", &F::from), json::field("to", &F::to));
}

enum class AggregationPeriod { DiscreteSession, Day, Week, Month, Year };
constexpr auto json_form(json::For<AggregationPeriod>) {
  using enum AggregationPeriod;
  return json::unit_enum<AggregationPeriod>(
      {{DiscreteSession, "DiscreteSession"}, {Day, "Day"}, {Week, "Week"}, {Month, "Month"}, {Year, "Year"}});
}

struct AggregationQuery {
  AggregationPeriod period = AggregationPeriod::Day;
  std::optional<AggregationDateFilter> created_date_filter;  // none: every session
};
constexpr auto json_form(json::For<AggregationQuery>) {
  using Q = AggregationQuery;
  return json::record<Q>("AggregationQuery", json::field("period", &Q::period),
                         json::field("created_date_filter", &Q::created_date_filter));
}

struct StreakQuery {
  std::optional<AggregationDateFilter> created_date_filter;
};
constexpr auto json_form(json::For<StreakQuery>) {
  return json::record<StreakQuery>("StreakQuery",
                                   json::field("created_date_filter", &StreakQuery::created_date_filter));
}

struct InsightsQuery {
  std::optional<AggregationDateFilter> created_date_filter;
};
constexpr auto json_form(json::For<InsightsQuery>) {
  return json::record<InsightsQuery>("InsightsQuery",
                                     json::field("created_date_filter", &InsightsQuery::created_date_filter));
}

}  // namespace tolvi::data::stats
