/*
 * Turns SQL and JSON date-time texts into UTC instants and back. SQL text is first tried by a
 * reader that looks at fixed places; whatever that declines, and all JSON text, goes to the
 * scanner, which also words the errors. Both readers end in UtcInstant::from_parts, which enforces
 * the year range. Writing runs through lay_out, which fills a caller's character buffer, so the
 * two texts differ just in separator and suffix.
 */
#include "data/stats/instant.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tolvi::data::stats {
namespace {

using std::chrono::sys_days;
using std::chrono::sys_seconds;

constexpr std::uint32_t nanos_per_second = 1'000'000'000;

sys_days first_day() { return sys_days(std::chrono::year{0} / std::chrono::January / 1); }
sys_days day_after_last() { return sys_days(std::chrono::year{10000} / std::chrono::January / 1); }

// Half-open, so 9999-12-31 23:59:59 with any fraction still counts, while the next second, the
// start of year 10000, does not.
bool in_years(sys_seconds seconds) { return seconds >= first_day() && seconds < day_after_last(); }

// A strict left-to-right reader of the fixed-width fields. Not date::parse, though the program links
// the date library: these texts take "T", "t" or a blank between date and time, any number of
// fraction digits (past the ninth dropped), "z" as well as "Z", and in SQL no offset at all, and
// their errors tell a malformed text from a field out of range; the library's formats take one
// separator and a fixed number of digits, and fail without saying which field.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  // The NUL at the end matches no digit and none of the characters parse asks for, so callers need
  // no bounds check of their own.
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
      // Later digits are counted and skipped, which truncates rather than rounds and keeps nanos
      // at most 999,999,999, within 32 bits.
      if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(c - '0');
      ++digits;
      ++pos_;
    }
    if (digits == 0) return std::nullopt;
    // Scales a short fraction up: ".25" gives 25 after two digits, and seven more factors of ten
    // make 250,000,000.
    for (int i = digits; i < 9; ++i) nanos *= 10;
    return nanos;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

enum class Offset { required, optional };

// Gives up at the first field that does not fit the shape. Date and clock ranges are checked after
// the whole text has matched, so 2024-13-01T00:00 is malformed for its missing seconds, not out of
// range for its month; an offset is range-checked as soon as it is read.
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
    // The sign covers hours and minutes together: -03:30 gives -(3 * 60 + 30) = -210 minutes.
    offset_minutes = sign * (*offset_hour * 60 + *offset_minute);
  } else if (!utc && offset_rule == Offset::required) {
    return malformed();
  }
  if (!in.at_end()) return malformed();

  const std::chrono::year_month_day ymd{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                        std::chrono::day{static_cast<unsigned>(*day)}};
  // ok() judges the day against its month and year: 2023-02-29 is refused, 2024-02-29 passes. A
  // second of 60 is refused too, so leap seconds cannot be read.
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) return out_of_range();

  const sys_seconds local =
      sys_days(ymd) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) + std::chrono::seconds(*second);
  // Local time minus offset is UTC: 08:30 at +02:00 becomes 06:30. The shift can cross a year
  // limit that the field checks cannot see: 0000-01-01T00:00:00+01:00 falls an hour before year 0,
  // and from_parts refuses it.
  auto instant = UtcInstant::from_parts(local - std::chrono::minutes(offset_minutes), nanos);
  if (!instant)
    return std::unexpected(fmt::format("invalid date-time `{}`: outside the years 0000 to 9999 in UTC", text));
  return *instant;
}

// Exactly `width` digits at `at`.
bool fixed_number(const char* at, int width, std::uint32_t& out) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    // Unsigned subtraction wraps for characters below '0', so one comparison turns away both
    // sides.
    const unsigned digit = static_cast<unsigned char>(at[i]) - unsigned{'0'};
    if (digit > 9) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

// A text exactly as to_sql_text writes it, read at its fixed places: the statistics read two for
// every stored session. None for any other text, which the scanner then reads or refuses.
std::optional<UtcInstant> parse_written_sql(std::string_view text) {
  constexpr std::size_t plain = sizeof("2024-03-15 08:30:00+00:00") - 1;
  if (text.size() < plain) return std::nullopt;
  // The size check above guards this subtraction and the fixed indexes below. The plain form has
  // 25 characters; with three fraction digits the text has 29, which leaves 4 here.
  const std::size_t fraction = text.size() - plain;  // the point and 3, 6 or 9 digits, or nothing
  if (fraction != 0 && fraction != 4 && fraction != 7 && fraction != 10) return std::nullopt;
  const char* p = text.data();
  if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':' || (fraction != 0 && p[19] != '.') ||
      !text.ends_with("+00:00"))
    return std::nullopt;
  std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, nanos = 0;
  if (!fixed_number(p, 4, year) || !fixed_number(p + 5, 2, month) || !fixed_number(p + 8, 2, day) ||
      !fixed_number(p + 11, 2, hour) || !fixed_number(p + 14, 2, minute) || !fixed_number(p + 17, 2, second))
    return std::nullopt;
  if (fraction != 0) {
    const int digits = static_cast<int>(fraction) - 1;
    if (!fixed_number(p + 20, digits, nanos)) return std::nullopt;
    for (int i = digits; i < 9; ++i) nanos *= 10;
  }
  const std::chrono::year_month_day ymd{std::chrono::year{static_cast<int>(year)}, std::chrono::month{month},
                                        std::chrono::day{day}};
  // A field out of range yields none rather than an error, so that the scanner words the refusal.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return UtcInstant::from_parts(
      sys_days(ymd) + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second), nanos);
}

// `width` digits of `value`, leading zeros included.
char* digits(char* out, std::uint32_t value, int width) {
  // Filled from the right, since the remainder by ten gives the last digit first: 7 in width 2
  // becomes "07". Digits beyond the width would be lost, so callers pass values that fit.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// Lays the text out in `out` and gives its length. By hand: the statistics write thousands, nearly
// all within the years 0000 to 9999; fmt lays out the other years (a sign, more digits).
template <std::size_t N>
std::size_t lay_out(std::array<char, N>& out, sys_seconds seconds, std::uint32_t nanos, char separator,
                    std::string_view suffix) {
  // The longest text takes 37 characters: year 6, month and day with dashes 6, separator 1, time
  // 8, fraction 10, "+00:00" 6. The writes below check no bound, so a longer suffix must be
  // weighed against this size.
  static_assert(N >= 48);
  // Rounding down, not towards zero, keeps the time of day non-negative before 1970: second -1 is
  // 23:59:59 on 1969-12-31.
  const sys_days day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss<std::chrono::seconds> time{seconds - day};
  const int year = static_cast<int>(ymd.year());
  char* end = out.data();
  if (year >= 0 && year <= 9999) {
    end = digits(end, static_cast<std::uint32_t>(year), 4);
  } else {
    end = fmt::format_to(end, "{:04}", year);  // at most six characters
  }
  *end++ = '-';
  end = digits(end, static_cast<unsigned>(ymd.month()), 2);
  *end++ = '-';
  end = digits(end, static_cast<unsigned>(ymd.day()), 2);
  *end++ = separator;
  end = digits(end, static_cast<std::uint32_t>(time.hours().count()), 2);
  *end++ = ':';
  end = digits(end, static_cast<std::uint32_t>(time.minutes().count()), 2);
  *end++ = ':';
  end = digits(end, static_cast<std::uint32_t>(time.seconds().count()), 2);
  if (nanos != 0) {
    *end++ = '.';
    // Picks the shortest of three widths that loses nothing: 250,000,000 ns is written .250,
    // 250,000 ns is .000250 and 250 ns is .000000250.
    if (nanos % 1'000'000 == 0) {
      end = digits(end, nanos / 1'000'000, 3);
    } else if (nanos % 1'000 == 0) {
      end = digits(end, nanos / 1'000, 6);
    } else {
      end = digits(end, nanos, 9);
    }
  }
  end = std::copy(suffix.begin(), suffix.end(), end);
  return static_cast<std::size_t>(end - out.data());
}

std::string write_text(sys_seconds seconds, std::uint32_t nanos, char separator, std::string_view suffix) {
  std::array<char, 48> chars{};
  return std::string(chars.data(), lay_out(chars, seconds, nanos, separator, suffix));
}

}  // namespace

std::optional<UtcInstant> UtcInstant::from_parts(sys_seconds seconds, std::uint32_t nanos) {
  if (nanos >= nanos_per_second || !in_years(seconds)) return std::nullopt;
  return UtcInstant(seconds, nanos);
}

UtcInstant UtcInstant::from_sys(std::chrono::sys_time<std::chrono::nanoseconds> time) {
  // Rounding down keeps the remainder non-negative: -1 ns becomes second -1 with 999,999,999 ns,
  // where truncation would leave -1 for the unsigned cast.
  const sys_seconds seconds = std::chrono::floor<std::chrono::seconds>(time);
  return UtcInstant(seconds, static_cast<std::uint32_t>((time - seconds).count()));
}

// '+' sorts before '.' and before the digits, so 08:30:00+00:00 comes before 08:30:00.250+00:00,
// and that before 08:30:00.250500+00:00, as time order asks.
std::string to_sql_text(const UtcInstant& instant) {
  return write_text(instant.seconds(), instant.subsec_nanos(), ' ', "+00:00");
}
std::string to_json_text(const UtcInstant& instant) {
  return write_text(instant.seconds(), instant.subsec_nanos(), 'T', "Z");
}
std::string date_time_json_text(sys_seconds seconds, std::uint32_t nanos) {
  return std::string(DateTimeJsonText(seconds, nanos).view());
}

// chars_ is declared before size_, so it is cleared first and then filled by lay_out; with the
// members swapped, the clearing would wipe the text.
DateTimeJsonText::DateTimeJsonText(sys_seconds seconds, std::uint32_t nanos)
    : chars_{}, size_(lay_out(chars_, seconds, nanos, 'T', "Z")) {}

std::expected<UtcInstant, std::string> parse_sql_text(std::string_view text) {
  if (auto written = parse_written_sql(text)) return *written;
  return parse(text, Offset::optional);
}
std::expected<UtcInstant, std::string> parse_json_text(std::string_view text) { return parse(text, Offset::required); }

bool UtcInstantForm::read(json::Node n, UtcInstant& out) const {
  if (n.kind() != json::Kind::string) return n.invalid_type("an RFC 3339 date-time string");
  auto instant = parse_json_text(n.as_string());
  if (!instant) return n.fail(instant.error());
  // Assigned after a successful parse, so a failed read leaves out unchanged.
  out = *instant;
  return true;
}

void UtcInstantForm::write(const UtcInstant& instant, json::Writer& w) const {
  w.string(DateTimeJsonText(instant.seconds(), instant.subsec_nanos()).view());
}

}  // namespace tolvi::data::stats
