#pragma once
// The local calendar of the statistics: which local date an instant falls on, which day counts as
// "today", when a local day begins, and how local dates are written for the pages.
//
// A local date is written as that date at midnight with the suffix "Z" and no conversion
// (15 March 2024 is 2024-03-15T00:00:00Z in every zone): it names a calendar date, not an instant.
#include <chrono>
#include <optional>
#include <string>

#include "data/stats/instant.hpp"
#include "data/stats/queries.hpp"
#include "platform/json/json.hpp"
#include "platform/time/zone.hpp"

namespace tolvi::data::stats {

using LocalDate = std::chrono::local_days;

std::string local_date_text(LocalDate date);

// Written as local_date_text; never read.
struct LocalDateForm {
  bool read(json::Node n, LocalDate&) const { return n.fail("local dates are not read"); }
  void write(LocalDate date, json::Writer& w) const;
};

// The local date of `now`, or of the filter's `to` when that is earlier.
LocalDate reference_day(time::LocalTimes& local, const std::optional<AggregationDateFilter>& filter,
                        const UtcInstant& now);

// The instant at which local `date` begins (time::Zone::start_of_day), as a bound for the session
// read; for dates next to a clock reading, which lie well inside the years 0000 to 9999.
UtcInstant local_midnight_utc(const time::Zone& zone, LocalDate date);

// Monday 0 … Sunday 6.
unsigned weekday_from_monday(LocalDate date);

}  // namespace tolvi::data::stats

namespace tolvi::json {
// Beside json::For, where lookup finds it: a standard type has no namespace of ours.
constexpr data::stats::LocalDateForm json_form(For<data::stats::LocalDate>) { return {}; }
}  // namespace tolvi::json
