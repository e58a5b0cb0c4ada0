/*
 * Calls the statistics commands from the settings page of a started program and compares the JSON
 * answers as text, together with the timing lines in the log. Sessions are stored through the
 * create command first, then read back by the command under test. The clock is fixed, and the
 * fixture pins the zone to New York, so local days and weeks can be worked out by hand. Some tests
 * hold the repository's lock to keep a command waiting, or change the database from outside with
 * the sqlite3 tool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "data/startup.hpp"
#include "platform/sync/mutex.hpp"
#include "platform/time/local_zone.hpp"
#include "program.hpp"
#include "settings/settings.hpp"

namespace tolvi::lib {
namespace {

using namespace std::chrono;
using shell::Json;
using testing::Program;

// Three of the commands log their timing under this target and the insights command under the next
// one, so the tests count the two separately.
constexpr std::string_view aggregation_target = "tolvi_lib::data::stats::aggregation";
constexpr std::string_view insights_target = "tolvi_lib::data::stats::insights";

// Wednesday 13 March 2024, 08:00 in New York (UTC-4 since the 10th).
const rt::SystemTime now = sys_days(2024y / March / 13) + 12h;

Json phase(const char* type, int ms, double rate) {
  return {{"phase_type", type}, {"duration_ms", ms}, {"completion_rate", rate}};
}

// Each test gets its own program and database, so session ids start at 1 and log lines can be
// counted from zero.
struct StatsCommands : ::testing::Test {
  Program p{now};

  // The zone is registered before start(). EXPECT is used because the ASSERT macros return from
  // the function on failure, which a constructor does not allow.
  StatsCommands() {
    p.app().state().emplace<time::LocalZone>(time::LocalZone::pinned(*time::Zone::named("America/New_York")));
    EXPECT_TRUE(p.start().has_value());
  }
  shell::headless::FakePage& page() { return p.page("settings"); }
  // The default phases make one breath of 16 s, 12 in and 4 out, the figures that one_session
  // spells out. The extra braces around phases make sequences an array holding one object.
  void record(const char* started, const char* ending = "finished",
              Json phases = Json::array({phase("inhale", 12000, 1.0), phase("exhale", 4000, 1.0)})) {
    auto reply = page().invoke("breath_session_stats_create", {{"entity",
                                                                {{"started_date", started},
                                                                 {"completed_date", nullptr},
                                                                 {"completion_type", ending},
                                                                 {"sequences", {{{"phases", phases}}}}}}});
    // A failure here leaves record() but not the test that called it; the test runs on with a
    // session missing.
    ASSERT_TRUE(reply.ok) << reply.value.dump();
  }
  // Returns the reply as text, so comparisons cover the order of the fields and the form of the
  // numbers, 1.0 and not 1, as well as the values. A refused command is reported here with its
  // name.
  std::string answer(const std::string& command, Json args = Json::object()) {
    auto reply = page().invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.value.dump();
    return json::dump(reply.value);
  }
  std::vector<std::string> timing_lines(std::string_view target = aggregation_target) const {
    return p.logs().texts(target);
  }
  void set_criteria(settings::SessionStreakCriteria criteria) {
    // Writes straight into the shared settings, with no command involved. The lock is held by a
    // temporary and released at the end of the statement, so a command sent next can take it.
    p.app().state().get<Mutex<settings::Settings>>().lock()->streak_settings.criteria = std::move(criteria);
  }
};

// One finished session of a 12 s inhale and a 4 s exhale.
const std::string one_session =
    R"({"stats":{"completion_total":1.0,"finished_session_count_total":1,"skipped_session_count_total":0,)"
    R"("snoozed_session_count_total":0,"breath_cycle_count":1,"inhalation_seconds_total":12.0,)"
    R"("in_hold_seconds_total":0.0,"exhalation_seconds_total":4.0,"out_hold_seconds_total":0.0},)"
    R"("computed":{"session_count":1,"completion_rate":1.0}})";

TEST_F(StatsCommands, AggregationGroupsByLocalDateAndLogsItsTimingOnce) {
  record("2024-03-11T03:30:00Z");  // Sunday 10 March, 23:30 local
  // 03:30 UTC is 23:30 of the previous day at UTC-4, so the group is 10 March. Its key is the
  // local date written as midnight with a Z, not the instant at which that day began.
  EXPECT_EQ(answer("get_stats_aggregation", {{"query", {{"period", "Day"}}}}),
            R"({"total":)" + one_session + R"(,"period_groups":{"2024-03-10T00:00:00Z":)" + one_session + "}}");
  // Checked before the second query, which would add a line of its own.
  EXPECT_EQ(timing_lines(), std::vector<std::string>{"get_stats_aggregation[performance]: 0ms"});
  // Weeks begin on Monday: Sunday 10 March belongs to the week of 4 March. A null filter is
  // accepted just like the missing one above.
  EXPECT_EQ(answer("get_stats_aggregation", {{"query", {{"period", "Week"}, {"created_date_filter", nullptr}}}}),
            R"({"total":)" + one_session + R"(,"period_groups":{"2024-03-04T00:00:00Z":)" + one_session + "}}");
}

TEST_F(StatsCommands, TheFilterTakesFromButNotTo) {
  record("2024-03-12T10:00:00Z");
  record("2024-03-12T11:00:00.500Z");
  // With the period DiscreteSession the group keys are the start times of the sessions, so the
  // keys show which sessions passed the filter.
  const auto keys_between = [&](const char* from, const char* to) {
    auto reply = page().invoke(
        "get_stats_aggregation",
        {{"query", {{"period", "DiscreteSession"}, {"created_date_filter", {{"from", from}, {"to", to}}}}}});
    std::vector<std::string> keys;
    for (auto& [key, group] : reply.value["period_groups"].items()) keys.push_back(key);
    return keys;
  };
  // The first session starts exactly at from and is kept; the second starts exactly at to and is
  // left out.
  EXPECT_EQ(keys_between("2024-03-12T10:00:00Z", "2024-03-12T11:00:00.500Z"),
            std::vector<std::string>{"2024-03-12T10:00:00Z"});
  // Any offset is taken and converted.
  EXPECT_EQ(keys_between("2024-03-12T07:00:00.001-04:00", "2024-03-12T13:00:00+01:00"),
            std::vector<std::string>{"2024-03-12T11:00:00.500Z"});
}

TEST_F(StatsCommands, UnreadableQueriesAreRefusedBeforeAnythingRuns) {
  struct Case {
    Json args;
    std::string reason;
  };
  const std::string prefix = "invalid args `query` for command `get_stats_aggregation`: ";
  // The cases go from a missing query to one of the wrong type. The year 0000 case looks valid as
  // written, but 00:30 at +01:00 is 23:30 UTC on the last day of the year before, which falls out
  // of range once converted.
  for (const Case& c :
       {Case{Json::object(), "command get_stats_aggregation missing required key query"},
        Case{{{"query", {{"period", "Hour"}}}}, "unknown variant `Hour`"},
        Case{{{"query", Json::object()}}, "missing field `period`"},
        Case{{{"query", {{"period", "Day"}, {"created_date_filter", {{"from", "2024-03-01T00:00:00Z"}}}}}},
             "missing field `to`"},
        Case{{{"query",
               {{"period", "Day"}, {"created_date_filter", {{"from", "2024-03-01"}, {"to", "2024-03-02T00:00:00Z"}}}}}},
             "invalid date-time"},
        Case{{{"query",
               {{"period", "Day"},
                {"created_date_filter", {{"from", "0000-01-01T00:30:00+01:00"}, {"to", "2024-03-02T00:00:00Z"}}}}}},
             "outside the years 0000 to 9999"},
        Case{{{"query", 7}}, "struct AggregationQuery"}}) {
    auto reply = page().invoke("get_stats_aggregation", c.args);
    ASSERT_FALSE(reply.ok) << c.args.dump();
    const std::string error = reply.value.get<std::string>();
    EXPECT_TRUE(error.starts_with(prefix)) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // A timing line is written when a command has run, so an empty list shows that the refusals came
  // before that.
  EXPECT_TRUE(timing_lines().empty());
}

// The order matters: the timing test below pairs these entries by position with its own table of
// waits and expected lines.
const std::vector<std::pair<std::string, Json>> four_commands{
    {"get_stats_aggregation", {{"query", {{"period", "Day"}}}}},
    {"get_streaks_aggregation", {{"query", Json::object()}}},
    {"get_todays_streak_completion_progress", Json::object()},
    {"get_stats_insights", {{"query", Json::object()}}}};

TEST_F(StatsCommands, AnUnreadableRowIsSkippedWithOneLineAndTheRestIsAnswered) {
  record("2024-03-12T10:00:00Z");
  record("2024-03-13T11:30:00Z");
  std::vector<std::string> before;
  before.reserve(four_commands.size());
  // The answers from the two good rows are the yardstick: once the damaged rows are in, each
  // command must still give the same text.
  for (const auto& [command, args] : four_commands) before.push_back(answer(command, args));
  // The rows hold a repeated phases key, an unknown completion type and JSON that breaks off. They
  // fall on 13 March local time, the current day, so counting one of them would show in today's
  // progress too.
  const std::string sql =
      "INSERT INTO breath_session_stats (started_date, completion_type, sequences) VALUES "
      "('2024-03-13 11:00:00+00:00', 'finished', '[{\"phases\":[],\"phases\":[]}]'),"
      "('2024-03-13T11:10:00.000Z', 'abandoned', '[]'),"
      "('2024-03-13T11:20:00.000Z', 'finished', '[{\"phases\":[');";
  const auto script = p.data_dir() / "damage.sql";
  // The stream is a temporary, closed at the end of the statement, so the script is complete on
  // disk before sqlite3 reads it.
  std::ofstream(script) << sql << '\n';
  ASSERT_EQ(std::system(("sqlite3 '" + (p.data_dir() / "tolvi.db").string() + "' < '" + script.string() + "'").c_str()),
            0);
  // Two rounds make each command meet the damaged rows again, which is what puts the once-per-row
  // logging to the test.
  for (int round = 0; round < 2; ++round) {
    std::size_t i = 0;
    for (const auto& [command, args] : four_commands) EXPECT_EQ(answer(command, args), before[i++]) << command;
  }
  EXPECT_EQ(page().invoke("breath_session_stats_find_all").value.size(), 2u);
  const auto lines = p.logs().texts("tolvi_lib::data::stats::stats_repository");
  // The two recorded sessions took ids 1 and 2, so the inserted rows are 3, 4 and 5.
  for (int id : {3, 4, 5}) {
    const auto prefix = fmt::format("skipping session id={} that cannot be read: ", id);
    EXPECT_EQ(std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(prefix); }), 1)
        << "once for row " << id << ", however many reads met it";
  }
}

TEST_F(StatsCommands, AFailedReadAnswersTheOneTextAndLogsItsCause) {
  record("2024-03-12T10:00:00Z");
  // The table is dropped by a second process while the program has the database open, so start-up
  // succeeds and the failure comes with the next read.
  ASSERT_EQ(
      std::system(("sqlite3 '" + (p.data_dir() / "tolvi.db").string() + "' 'DROP TABLE breath_session_stats'").c_str()),
      0);
  for (const auto& [command, args] : four_commands) {
    auto reply = page().invoke(command, args);
    EXPECT_FALSE(reply.ok) << command;
    // The page gets the same general text from each command; the SQLite cause goes to the log,
    // under the name of the command.
    EXPECT_EQ(reply.value, Json("failed to connect to repository")) << command;
    EXPECT_TRUE(p.logs().contains(command + " failed: Storage error: no such table: breath_session_stats")) << command;
  }
  // Failed commands log no timing, and the whole log is searched, whatever the target.
  for (const auto& line : p.logs().texts()) EXPECT_EQ(line.find("[performance]"), std::string::npos) << line;
}

TEST_F(StatsCommands, StreaksUseTheCriteriaCopiedBeforeTheRepositoryIsAwaited) {
  record("2024-03-12T14:00:00Z");  // yesterday
  set_criteria({settings::MinSessionCount{1}, settings::DynamicSkipDays{2}});
  // Holding the repository makes the command stop at its wait for it, which opens a gap in which
  // the settings can change.
  auto held = p.app().state().get<data::SessionRepositoryState>().try_lock();
  ASSERT_TRUE(held.has_value());
  const auto call = page().send_invoke("get_streaks_aggregation", {{"query", {{"created_date_filter", nullptr}}}});
  // Lets the call run up to that wait. Without this step the criteria might not have been read yet
  // when they change below.
  p.harness().settle();
  set_criteria({settings::MinSessionCount{2}, settings::DynamicSkipDays{2}});  // too late for the call
  // Gives the repository back, so the waiting call can finish on the next settle().
  held.reset();
  p.harness().settle();
  auto reply = page().reply(call);
  ASSERT_TRUE(reply && reply->ok);
  const std::string run = R"([{"kind":"practiced","date":"2024-03-12T00:00:00Z","stats":)" + one_session + "}]";
  // One session satisfies the old minimum of 1 but not the new minimum of 2, so a streak in the
  // answer proves that the old criteria were used. The run still counts as current although today
  // has no session yet.
  EXPECT_EQ(json::dump(reply->value), R"({"streaks":{"streaks":[)" + run + R"(]},"computed":{"current_streak":)" + run +
                                          R"(,"longest_streak":)" + run + "}}");
  EXPECT_EQ(timing_lines(), std::vector<std::string>{"get_streaks_aggregation[performance]: 0ms"});
  // The same data under the new minimum of 2 gives no streak, which shows that the change did take
  // effect for later calls.
  EXPECT_EQ(answer("get_streaks_aggregation", {{"query", Json::object()}}),
            R"({"streaks":{"streaks":[]},"computed":{"current_streak":null,"longest_streak":null}})");
}

TEST_F(StatsCommands, TodaysProgressCountsFromLocalMidnight) {
  set_criteria({settings::MinSessionCount{3}, settings::FixedRestDays{}});
  // Midnight on 13 March in New York is 04:00 UTC, so this session misses the day by one second
  // and the next one opens it.
  record("2024-03-13T03:59:59Z");  // 12 March, 23:59:59 local
  record("2024-03-13T04:00:00Z");
  record("2024-03-13T11:00:00Z");
  record("2024-03-13T11:30:00Z", "skipped");
  record("2024-03-14T04:00:00Z");  // tomorrow
  // Two of the five sessions count: the others lie before today, are skipped, or lie after today.
  // The last digits come from dividing 2 by 3 first and then multiplying by 100; 200 divided by 3
  // would end in 67.
  EXPECT_EQ(answer("get_todays_streak_completion_progress"),
            R"({"MinSessionCount":{"target":3,"current":2,"progress":66.66666666666666}})");
  EXPECT_EQ(timing_lines(), std::vector<std::string>{"get_todays_streak_completion_progress[performance]: 0ms"});
  set_criteria({settings::CompletionRate{0.5}, settings::FixedRestDays{}});
  // A rate of 1.0 is twice the target of 0.5, yet progress stops at 100.
  EXPECT_EQ(answer("get_todays_streak_completion_progress"),
            R"({"CompletionRate":{"target":0.5,"current":1.0,"progress":100.0}})");
}

TEST_F(StatsCommands, InsightsAnswerEveryFigureInOrder) {
  record("2024-03-11T03:30:00.250Z");  // Sunday 10 March, 23:30 local
  // The ratio is 4 s out over 12 s in, and 60 s over a 16 s breath gives 3.75 a minute. From 10 to
  // 13 March are 4 days with both ends counted, so one active day gives 0.25. The weekday slots
  // run from Monday to Sunday, and 23:30 counts as night. The first session's date keeps its UTC
  // time and milliseconds.
  EXPECT_EQ(answer("get_stats_insights", {{"query", {{"created_date_filter", nullptr}}}}),
            R"({"totals":)" + one_session +
                R"(,"total_breathing_seconds":16.0,"avg_session_seconds":16.0,"longest_session_seconds":16.0,)"
                R"("avg_breaths_per_session":1.0,"first_session_date":"2024-03-11T03:30:00.250Z",)"
                R"("exhale_inhale_ratio":0.3333333333333333,"avg_breath_seconds":16.0,"breaths_per_minute":3.75,)"
                R"("time_of_day":{"morning":0,"afternoon":0,"evening":0,"night":1},)"
                R"("weekday_counts":[0,0,0,0,0,0,1],"active_days":1,"span_days":4,"consistency":0.25,)"
                R"("partial_completion_avg":0.0})");
  EXPECT_EQ(timing_lines(insights_target), std::vector<std::string>{"get_stats_insights[performance]: 0ms"});
  EXPECT_TRUE(timing_lines().empty());
}

// The timing runs on the runtime's clock from the call to the answer, the wait for the repository
// included: each command waits here while a session command holds the repository, whole
// milliseconds truncated.
TEST_F(StatsCommands, TimingLinesCountTheWaitForTheRepository) {
  record("2024-03-12T14:00:00Z");
  // Matched by position with four_commands. 7 ms and 999 us are logged as 7ms and 999 us alone as
  // 0ms, because the rest is cut off and not rounded.
  const struct {
    std::string_view target;
    rt::Duration held;
    std::string line;
  } cases[] = {
      {aggregation_target, 1250ms, "get_stats_aggregation[performance]: 1250ms"},
      {aggregation_target, 7ms + 999us, "get_streaks_aggregation[performance]: 7ms"},
      {aggregation_target, 1min, "get_todays_streak_completion_progress[performance]: 60000ms"},
      {insights_target, 999us, "get_stats_insights[performance]: 0ms"},
  };
  std::size_t i = 0;
  for (const auto& [command, args] : four_commands) {
    const auto& c = cases[i++];
    SCOPED_TRACE(command);
    // Declared outside the inner block because the reply is read after the lock taken in that
    // block has been released.
    std::optional<std::uint64_t> call;
    {
      auto held = p.app().state().get<data::SessionRepositoryState>().try_lock();
      ASSERT_TRUE(held.has_value());
      call = page().send_invoke(command, args);
      // Moves the runtime's clock while the command waits, which is the time its line must report.
      p.harness().advance(c.held);
      EXPECT_FALSE(page().reply(*call)) << "waits for the repository";
    }
    // Runs the released command to its end without moving the clock, so nothing is added to the
    // measured wait.
    p.harness().settle();
    ASSERT_TRUE(page().reply(*call).has_value());
    EXPECT_TRUE(page().reply(*call)->ok);
    // The first three commands share a target, so the newest line is the one that belongs to this
    // call.
    EXPECT_EQ(timing_lines(c.target).back(), c.line);
  }
}

TEST_F(StatsCommands, TheViewsFourCommandsAtOnceEachAnswerOnce) {
  record("2024-03-12T14:00:00Z");
  // The four calls are sent before settle() runs, so they are pending together and take turns at
  // the repository.
  std::vector<std::uint64_t> calls{
      page().send_invoke("get_stats_aggregation", {{"query", {{"period", "Month"}, {"created_date_filter", nullptr}}}}),
      page().send_invoke("get_streaks_aggregation", {{"query", {{"created_date_filter", nullptr}}}}),
      page().send_invoke("get_todays_streak_completion_progress"),
      page().send_invoke("get_stats_insights", {{"query", {{"created_date_filter", nullptr}}}})};
  p.harness().settle();
  for (auto call : calls) {
    auto reply = page().reply(call);
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->ok) << reply->value.dump();
  }
  EXPECT_EQ(timing_lines().size(), 3u);
  EXPECT_EQ(timing_lines(insights_target).size(), 1u);
}

// Without a pinned zone the calendar is the machine's, read again at each command.
TEST(StatsCommandsOnTheMachinesZone, FollowAZoneChangedWhileTheProgramRuns) {
  // Set before the program is built and with no zone pinned, so the calendar comes from TZ.
  testing::ScopedEnv new_york("TZ", "America/New_York");
  Program p{now};
  ASSERT_TRUE(p.start().has_value());
  auto& page = p.page("settings");
  ASSERT_TRUE(page.invoke("breath_session_stats_create", {{"entity",
                                                           {{"started_date", "2024-03-11T03:30:00Z"},
                                                            {"completed_date", nullptr},
                                                            {"completion_type", "finished"},
                                                            {"sequences", Json::array()}}}})
                  .ok);
  // Sends the same query each time, so a different key can come from nothing but the zone.
  const auto day_keys = [&] {
    auto reply = page.invoke("get_stats_aggregation", {{"query", {{"period", "Day"}}}});
    std::vector<std::string> keys;
    for (auto& [key, group] : reply.value["period_groups"].items()) keys.push_back(key);
    return keys;
  };
  EXPECT_EQ(day_keys(), std::vector<std::string>{"2024-03-10T00:00:00Z"});  // 23:30 on Sunday in New York
  // Covers the first setting while both exist. Locals are destroyed in reverse order, so this one
  // is undone before the New York one.
  testing::ScopedEnv tokyo("TZ", "Asia/Tokyo");
  EXPECT_EQ(day_keys(), std::vector<std::string>{"2024-03-11T00:00:00Z"});  // 12:30 on Monday in Tokyo
}

}  // namespace
}  // namespace tolvi::lib
