#pragma once
// The goal a day must meet to count towards a streak, and the days that may pass without it.
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tolvi::settings {

// Loading the settings file clamps a rate into 0.05..1.0 and turns a count of 0 into 1; reading and
// writing the record change nothing.
struct CompletionRate {
  double value = 0.0;  // a fraction of 1
  friend bool operator==(const CompletionRate&, const CompletionRate&) = default;
};
struct BreathCycles {
  std::uint64_t value = 0;
  friend bool operator==(const BreathCycles&, const BreathCycles&) = default;
};
struct MinSessionCount {
  std::uint64_t value = 0;
  friend bool operator==(const MinSessionCount&, const MinSessionCount&) = default;
};

struct StreakMinCompletion : std::variant<CompletionRate, BreathCycles, MinSessionCount> {
  using variant::variant;
};

enum class Weekday : std::uint8_t { Mon, Tue, Wed, Thu, Fri, Sat, Sun };

// Days per Monday-to-Sunday week that may pass without meeting the goal before a streak ends.
struct DynamicSkipDays {
  std::uint64_t allowed = 0;
  friend bool operator==(const DynamicSkipDays&, const DynamicSkipDays&) = default;
};

// Weekdays on which no practice is required, in the order given, repeats included.
struct FixedRestDays {
  std::vector<Weekday> rest_days;
  friend bool operator==(const FixedRestDays&, const FixedRestDays&) = default;
};

struct StreakBreakDays : std::variant<DynamicSkipDays, FixedRestDays> {
  using variant::variant;
};

struct SessionStreakCriteria {
  StreakMinCompletion min_completion = MinSessionCount{3};
  StreakBreakDays break_days = DynamicSkipDays{2};
  friend bool operator==(const SessionStreakCriteria&, const SessionStreakCriteria&) = default;
};

struct StreakSettings {
  // Kept for the pages; the streak figures use `criteria` only. Unset when the key is absent or null.
  std::optional<bool> enabled = true;
  SessionStreakCriteria criteria;
  friend bool operator==(const StreakSettings&, const StreakSettings&) = default;
};

}  // namespace tolvi::settings
