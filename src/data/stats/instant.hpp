#pragma once
// A UTC instant of the years 0000 to 9999, to the nanosecond, and its two texts.
//
//   SQL column   2024-03-15 08:30:00+00:00      2024-03-15 08:30:00.250+00:00
//   JSON         2024-03-15T08:30:00Z           2024-03-15T08:30:00.250Z
//
// A fraction is written only when the sub-second part is not zero: 3 digits for whole milliseconds,
// 6 for whole microseconds, otherwise 9. Because every stored value has one width and one offset, SQL
// texts compare byte by byte in time order; that is why the years are limited to four digits, and an
// instant outside them is refused wherever one is read.
//
// Reading takes a date, "T", "t" or a blank, the time with any fraction (digits past the ninth are
// dropped) and an offset: "Z", "z" or ±HH:MM, converted to UTC. SQL text may also leave the offset
// out (then it is UTC), as texts written by SQLite's own date functions do.
#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.hpp"

namespace tolvi::data::stats {

class UtcInstant {
 public:
  // 0000-01-01T00:00:00Z.
  UtcInstant() = default;

  // None outside the years 0000 to 9999 or when `nanos` is not below one second.
  static std::optional<UtcInstant> from_parts(std::chrono::sys_seconds seconds, std::uint32_t nanos);
  // A clock reading (always within the years).
  static UtcInstant from_sys(std::chrono::sys_time<std::chrono::nanoseconds> time);

  std::chrono::sys_seconds seconds() const { return seconds_; }
  std::uint32_t subsec_nanos() const { return nanos_; }

  friend auto operator<=>(const UtcInstant&, const UtcInstant&) = default;

 private:
  UtcInstant(std::chrono::sys_seconds seconds, std::uint32_t nanos) : seconds_(seconds), nanos_(nanos) {}
  std::chrono::sys_seconds seconds_{std::chrono::sys_days{std::chrono::days{-719528}}};
  std::uint32_t nanos_ = 0;
};

std::string to_sql_text(const UtcInstant& instant);
std::string to_json_text(const UtcInstant& instant);
// The JSON text of any date and time, also one outside the years (a local wall-clock reading is
// written this way, with its "Z", where a page expects a calendar date); `nanos` below one second.
std::string date_time_json_text(std::chrono::sys_seconds seconds, std::uint32_t nanos);

// date_time_json_text's text in a buffer of its own, for a writer that copies it straight away
// (the statistics write one for every group they answer).
class DateTimeJsonText {
 public:
  DateTimeJsonText(std::chrono::sys_seconds seconds, std::uint32_t nanos);
  std::string_view view() const { return {chars_.data(), size_}; }

 private:
  std::array<char, 48> chars_;  // the longest: a six-character year, nine digits of fraction
  std::size_t size_;
};

// The error says what is wrong with the text.
std::expected<UtcInstant, std::string> parse_sql_text(std::string_view text);
std::expected<UtcInstant, std::string> parse_json_text(std::string_view text);

// JSON: a string, read and written as the JSON text above.
struct UtcInstantForm {
  bool read(json::Node n, UtcInstant& out) const;
  void write(const UtcInstant& instant, json::Writer& w) const;
};
constexpr UtcInstantForm json_form(json::For<UtcInstant>) { return {}; }

}  // namespace tolvi::data::stats
