/*
 * Converts between instants and the local dates the statistics count by, and writes such dates as
 * text.
 */
#include "data/stats/calendar.hpp"

namespace tolvi::data::stats {
namespace {

using std::chrono::sys_seconds;

// Takes the day count over unchanged, with no zone offset, so the text shows the local date
// itself.
sys_seconds as_sys(LocalDate date) { return sys_seconds(date.time_since_epoch()); }

}  // namespace

std::string local_date_text(LocalDate date) { return date_time_json_text(as_sys(date), 0); }

void LocalDateForm::write(LocalDate date, json::Writer& w) const { w.string(DateTimeJsonText(as_sys(date), 0).view()); }

LocalDate reference_day(time::LocalTimes& local, const std::optional<AggregationDateFilter>& filter,
                        const UtcInstant& now) {
  const LocalDate today = local.local_day(now.seconds());
  if (!filter) return today;
  // A filter that ends in the future cannot move the reference day past today.
  return std::min(today, local.local_day(filter->to.seconds()));
}

UtcInstant local_midnight_utc(const time::Zone& zone, LocalDate date) {
  return UtcInstant::from_sys(zone.start_of_day(date));
}

// iso_encoding runs from Monday 1 to Sunday 7.
unsigned weekday_from_monday(LocalDate date) { return std::chrono::weekday(date).iso_encoding() - 1; }

}  // namespace tolvi::data::stats
