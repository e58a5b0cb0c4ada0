#include "data/stats/instant.hpp"

#include <fmt/format.h>

namespace tolvi::data::stats {
namespace {

using std::chrono::sys_days;
using std::chrono::sys_seconds;

constexpr std::uint32_t nanos_per_second = 1'000'000'000;

sys_days first_day() { return sys_days(std::chrono::year{0} / std::chrono::January / 1); }
sys_days day_after_last() { return sys_days(std::chrono::year{10000} / std::chrono::January / 1); }

bool in_years(sys_seconds seconds) { return seconds >= first_day() && seconds < day_after_last(); }

// A strict left-to-right reader of the fixed-width fields.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  void skip() { ++pos_; }

  bool literal(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }

  // Exactly `width` digits.
  std::optional<int> number(int width) {
    int value = 0;
    for (int i = 0; i < width; ++i) {
      const char c = peek();
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
      ++pos_;
    }
    return value;
  }

  // One or more digits after the point; the first nine make the nanoseconds.
  std::optional<std::uint32_t> fraction() {
    std::uint32_t nanos = 0;
    int digits = 0;
    for (char c = peek(); c >= '0' && c <= '9'; c = peek()) {
      if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(c - '0');
      ++digits;
      ++pos_;
    }
    if (digits == 0) return std::nullopt;
    for (int i = digits; i < 9; ++i) nanos *= 10;
    return nanos;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

enum class Offset { required, optional };

std::expected<UtcInstant, std::string> parse(std::string_view text, Offset offset_rule) {
  auto malformed = [&] {
    return std::unexpected(
        fmt::format("invalid date-time `{}`: expected YYYY-MM-DDTHH:MM:SS, an optional fraction and {}", text,
                    offset_rule == Offset::required ? "Z or +HH:MM" : "optionally Z or +HH:MM"));
  };
  auto out_of_range = [&] {
    return std::unexpected(fmt::format("invalid date-time `{}`: a field is out of range", text));
  };

  Scanner in(text);
  auto year = in.number(4);
  if (!year || !in.literal('-')) return malformed();
  auto month = in.number(2);
  if (!month || !in.literal('-')) return malformed();
  auto day = in.number(2);
  if (!day) return malformed();
  if (!in.literal('T') && !in.literal('t') && !in.literal(' ')) return malformed();
  auto hour = in.number(2);
  if (!hour || !in.literal(':')) return malformed();
  auto minute = in.number(2);
  if (!minute || !in.literal(':')) return malformed();
  auto second = in.number(2);
  if (!second) return malformed();
  std::uint32_t nanos = 0;
  if (in.literal('.')) {
    auto fraction = in.fraction();
    if (!fraction) return malformed();
    nanos = *fraction;
  }

  int offset_minutes = 0;
  const bool utc = in.literal('Z') || in.literal('z');
  if (!utc && (in.peek() == '+' || in.peek() == '-')) {
    const int sign = in.peek() == '-' ? -1 : 1;
    in.skip();
    auto offset_hour = in.number(2);
    if (!offset_hour || !in.literal(':')) return malformed();
    auto offset_minute = in.number(2);
    if (!offset_minute) return malformed();
    if (*offset_hour > 23 || *offset_minute > 59) return out_of_range();
    offset_minutes = sign * (*offset_hour * 60 + *offset_minute);
  } else if (!utc && offset_rule == Offset::required) {
    return malformed();
  }
  if (!in.at_end()) return malformed();

  const std::chrono::year_month_day ymd{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                        std::chrono::day{static_cast<unsigned>(*day)}};
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) return out_of_range();

  const sys_seconds local = sys_days(ymd) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
                            std::chrono::seconds(*second);
  auto instant = UtcInstant::from_parts(local - std::chrono::minutes(offset_minutes), nanos);
  if (!instant)
    return std::unexpected(fmt::format("invalid date-time `{}`: outside the years 0000 to 9999 in UTC", text));
  return *instant;
}

std::string write_text(sys_seconds seconds, std::uint32_t nanos, char separator, std::string_view suffix) {
  const sys_days day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss<std::chrono::seconds> time{seconds - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), separator,
                                time.hours().count(), time.minutes().count(), time.seconds().count());
  if (nanos != 0 && nanos % 1'000'000 == 0) {
    out += fmt::format(".{:03}", nanos / 1'000'000);
  } else if (nanos != 0 && nanos % 1'000 == 0) {
    out += fmt::format(".{:06}", nanos / 1'000);
  } else if (nanos != 0) {
    out += fmt::format(".{:09}", nanos);
  }
  out += suffix;
  return out;
}

}  // namespace

std::optional<UtcInstant> UtcInstant::from_parts(sys_seconds seconds, std::uint32_t nanos) {
  if (nanos >= nanos_per_second || !in_years(seconds)) return std::nullopt;
  return UtcInstant(seconds, nanos);
}

UtcInstant UtcInstant::from_sys(std::chrono::sys_time<std::chrono::nanoseconds> time) {
  const sys_seconds seconds = std::chrono::floor<std::chrono::seconds>(time);
  return UtcInstant(seconds, static_cast<std::uint32_t>((time - seconds).count()));
}

std::string to_sql_text(const UtcInstant& instant) {
  return write_text(instant.seconds(), instant.subsec_nanos(), ' ', "+00:00");
}
std::string to_json_text(const UtcInstant& instant) {
  return write_text(instant.seconds(), instant.subsec_nanos(), 'T', "Z");
}
std::string date_time_json_text(sys_seconds seconds, std::uint32_t nanos) {
  return write_text(seconds, nanos, 'T', "Z");
}

std::expected<UtcInstant, std::string> parse_sql_text(std::string_view text) { return parse(text, Offset::optional); }
std::expected<UtcInstant, std::string> parse_json_text(std::string_view text) { return parse(text, Offset::required); }

bool UtcInstantForm::read(json::Node n, UtcInstant& out) const {
  if (n.kind() != json::Kind::string) return n.invalid_type("an RFC 3339 date-time string");
  auto instant = parse_json_text(n.as_string());
  if (!instant) return n.fail(instant.error());
  out = *instant;
  return true;
}

void UtcInstantForm::write(const UtcInstant& instant, json::Writer& w) const { w.string(to_json_text(instant)); }

}  // namespace tolvi::data::stats
