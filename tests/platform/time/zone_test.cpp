/*
 * Checks conversions between UTC and local time, mostly around clock changes, where a local time
 * can be missing or occur twice. Zone is tested first against fixed instants, then serves as the
 * reference for LocalTimes. The LocalZone tests cover when the zone is read again and what happens
 * when reading fails. Tests that depend on TZ set it through ScopedEnv, whose scope decides which
 * value is in force.
 */
#include "platform/time/zone.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/time/local_zone.hpp"
#include "tests/support/named_case.hpp"
#include "tests/support/scoped_env.hpp"

namespace tolvi::time {
namespace {

using namespace std::chrono;

// An unknown name records a failure but still returns a default Zone, which is UTC, so the caller
// carries on without dereferencing an error.
Zone zone(const char* name) {
  auto z = Zone::named(name);
  EXPECT_TRUE(z.has_value()) << name;
  return z ? *z : Zone{};
}

sys_seconds utc(sys_days day, seconds time_of_day = seconds{0}) { return day + time_of_day; }

using tolvi::case_names::PrintTo;

// One case: the local date to look up in a zone and the UTC instant at which it should begin. The
// name becomes part of the test's name, so it must be unique and free of spaces.
struct DayStart {
  const char* name;
  const char* zone;
  local_days day;
  sys_seconds expected;
};

class StartOfDay : public ::testing::TestWithParam<DayStart> {};

TEST_P(StartOfDay, IsTheFirstInstantOfTheLocalDate) {
  EXPECT_EQ(zone(GetParam().zone).start_of_day(GetParam().day), GetParam().expected);
}

// Expected values are local midnight less the UTC offset: Berlin is at +1 in winter, giving 23:00Z
// the day before, and at +2 in summer, giving 22:00Z. New York's clocks do change on 10 March
// 2024, but only at 02:00, so its midnight still uses -5 and falls at 05:00Z.
INSTANTIATE_TEST_SUITE_P(
    Zones, StartOfDay,
    ::testing::Values(DayStart{"WinterInBerlin", "Europe/Berlin", local_days(2024y / January / 15),
                               utc(sys_days(2024y / January / 14), 23h)},
                      DayStart{"SummerInBerlin", "Europe/Berlin", local_days(2024y / July / 15),
                               utc(sys_days(2024y / July / 14), 22h)},
                      DayStart{"NewYork", "America/New_York", local_days(2024y / March / 10),
                               utc(sys_days(2024y / March / 10), 5h)},
                      // Clocks went from 00:00 to 01:00: the day begins at the jump.
                      DayStart{"HavanaSpringForward", "America/Havana", local_days(2023y / March / 12),
                               utc(sys_days(2023y / March / 12), 5h)},
                      DayStart{"SaoPauloSpringForward", "America/Sao_Paulo", local_days(2018y / November / 4),
                               utc(sys_days(2018y / November / 4), 3h)},
                      // Clocks went from 01:00 back to 00:00: the earlier midnight.
                      DayStart{"HavanaFallBack", "America/Havana", local_days(2023y / November / 5),
                               utc(sys_days(2023y / November / 5), 4h)},
                      // Samoa skipped 30 December 2011 whole: that day and the next begin at the same jump.
                      DayStart{"ApiaSkippedDay", "Pacific/Apia", local_days(2011y / December / 30),
                               utc(sys_days(2011y / December / 30), 10h)},
                      DayStart{"ApiaDayAfterTheSkip", "Pacific/Apia", local_days(2011y / December / 31),
                               utc(sys_days(2011y / December / 30), 10h)},
                      DayStart{"Utc", "Etc/UTC", local_days(2024y / March / 1), utc(sys_days(2024y / March / 1))}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Zone, DefaultIsUtc) {
  const Zone utc_zone;
  EXPECT_EQ(utc_zone.name(), "UTC");
  EXPECT_EQ(utc_zone.offset_at(sys_days(2024y / July / 1)), seconds{0});
  EXPECT_EQ(utc_zone.start_of_day(local_days(2024y / July / 1)), sys_days(2024y / July / 1));
}

TEST(Zone, UnknownNameIsAnError) {
  auto unknown = Zone::named("Nowhere/Town");
  ASSERT_FALSE(unknown.has_value());
  // The error text must contain the rejected name, so that a bad setting can be traced from the
  // message alone.
  EXPECT_NE(unknown.error().find("Nowhere/Town"), std::string::npos) << unknown.error();
}

TEST(Zone, CurrentFollowsTzWhenItNamesAZone) {
  {
    // The leading colon is the POSIX form for an implementation-defined TZ value; it must not end
    // up in the zone's name.
    testing::ScopedEnv tz("TZ", ":America/New_York");
    ASSERT_TRUE(Zone::current().has_value());
    EXPECT_EQ(Zone::current()->name(), "America/New_York");
  }
  testing::ScopedEnv rule("TZ", "CET-1CEST");
  // Only success is checked, since the zone found here depends on the machine running the test.
  EXPECT_TRUE(Zone::current().has_value()) << "a rule TZ falls back to the system's zone";
}

TEST(LocalTimes, AgreesWithTheZoneAcrossTransitions) {
  const Zone berlin = zone("Europe/Berlin");
  LocalTimes local(berlin);
  // Newest first, as sessions are read, over the autumn change of 2024 (01:00Z on 27 October).
  const sys_seconds change = utc(sys_days(2024y / October / 27), 1h);
  // The order matters as much as the values: it steps back across the change, jumps forward over
  // it again, then goes back to the last second before the spring change, so a result kept from an
  // earlier call would show up if used outside its range.
  for (const sys_seconds t :
       {change + 2h, change, change - 1s, change - 25h, change + 30min, utc(sys_days(2024y / March / 31), 1h) - 1s}) {
    EXPECT_EQ(local.to_local(t), berlin.to_local(t)) << t.time_since_epoch().count();
  }
  EXPECT_EQ(local.local_day(change - 1s), local_days(2024y / October / 27));
  // 00:59:59Z at +2 is 02:59:59, and one second later 01:00Z at +1 is 02:00:00, so local time runs
  // backwards here while UTC advances.
  EXPECT_EQ(local.to_local(change - 1s).time_since_epoch() % days(1), 2h + 59min + 59s);
  EXPECT_EQ(local.to_local(change).time_since_epoch() % days(1), 2h);
}

TEST(LocalZone, TheMachinesIsReadAgainAtEachUseAndAPinnedOneStays) {
  testing::ScopedEnv new_york("TZ", "America/New_York");
  // Built while TZ is New York, yet it must report Tokyo below, so the zone cannot be fixed at
  // construction.
  const LocalZone machine = LocalZone::machine({});
  const LocalZone pinned = LocalZone::pinned(zone("Asia/Kolkata"));
  EXPECT_EQ(machine.now().name(), "America/New_York");
  {
    testing::ScopedEnv tokyo("TZ", "Asia/Tokyo");
    EXPECT_EQ(machine.now().name(), "Asia/Tokyo");
    EXPECT_EQ(pinned.now().name(), "Asia/Kolkata");
  }
  EXPECT_EQ(machine.now().name(), "America/New_York");
}

TEST(LocalZone, AnUnreadableZoneIsUtcAndToldOnceEachTimeItStartsFailing) {
  std::vector<std::expected<Zone, std::string>> readings{zone("Europe/Berlin"), std::unexpected("no /etc/localtime"),
                                                         std::unexpected("no /etc/localtime"), zone("Europe/Berlin"),
                                                         std::unexpected("no zone named Mars/Olympus")};
  // Counts the reads. Each now() must take exactly one entry; a second read would shift the names
  // and finally make at() throw.
  std::size_t next = 0;
  std::vector<std::string> told;
  const LocalZone zones = LocalZone::reading([&] { return readings.at(next++); },
                                             [&](const std::string& reason) { told.push_back(reason); });
  std::vector<std::string> names;
  for (std::size_t i = 0; i < readings.size(); ++i) names.emplace_back(zones.now().name());
  EXPECT_EQ(names, (std::vector<std::string>{"Europe/Berlin", "UTC", "UTC", "Europe/Berlin", "UTC"}));
  // Three readings fail but two are told: the second follows another failure and stays silent,
  // while the last comes after Berlin was read successfully and so counts as a new start.
  EXPECT_EQ(told, (std::vector<std::string>{"no /etc/localtime", "no zone named Mars/Olympus"}));
}

}  // namespace
}  // namespace tolvi::time
