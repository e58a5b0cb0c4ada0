/*
 * Runs the session repository on a database file and reads the rows back through its lookups,
 * lists and scans, and through sqlite3_cli on the same file where the stored form matters. Rows
 * get ids from 1 in each new fixture, so the tests name them by order of creation. Lists and scans
 * are compared with each other, and rows altered by hand show what happens to data that cannot be
 * read. The last test needs no database: it checks how session payloads are read from JSON.
 */
#include "data/stats/stats_repository.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "data/support/data_fixture.hpp"
#include "data/support/reading_rules.hpp"
#include "platform/log/capture.hpp"

namespace tolvi::data::stats {
namespace {

using namespace std::chrono;
using testing::DataFixture;
using testing::expect_reading_rules;
using ::testing::HasSubstr;
using testing::sqlite3_cli;
using ::testing::StartsWith;

// An instant on 15 March 2024 in UTC. The result of from_parts is dereferenced unchecked, so the
// fraction must stay below a full second.
UtcInstant today_at(seconds time_of_day, std::uint32_t nanos = 0) {
  return *UtcInstant::from_parts(sys_days(2024y / March / 15) + time_of_day, nanos);
}

const std::vector<BreathSessionSequenceStats> one_inhale{{{{BreathPhaseType::inhale, 4000, 1.0}}}};

// A session with no completion date, for tests in which only the start matters.
BreathSessionStatsCreatePayload started(UtcInstant start) {
  return {start, std::nullopt, BreathSessionCompletionType::finished, one_inhale};
}

// googletest builds a new fixture for each test, so no rows carry over and ids start at 1 again.
// The repository reference is taken from f, so f must stay declared before it.
struct Sessions : ::testing::Test {
  DataFixture f;
  BreathSessionStatsRepository& repo = *f.db.sessions;

  // A failed read marks the test as failed but does not stop it; the ids then come back empty.
  std::vector<std::int32_t> ids(const RepositoryResult<std::vector<BreathSessionStats>>& found) {
    EXPECT_TRUE(found.has_value());
    std::vector<std::int32_t> out;
    if (found)
      for (const auto& s : *found) out.push_back(s.id);
    return out;
  }
  std::vector<std::int32_t> in_range(UtcInstant from, UtcInstant to) { return ids(repo.find_in_range(from, to)); }
};

// What a scan hands over, kept as sessions without their ids and ends.
struct Scanned {
  std::vector<BreathSessionStats> sessions;
  // The callback appends to this object through its captured pointer, so the object must stay in
  // place while the scan runs. The sequences are copied out of the view, so what is kept does not
  // depend on it afterwards. The id and completion date are filled with 0 and none.
  BreathSessionStatsRepository::Visit visit() {
    return [this](const SessionView& s) {
      sessions.push_back(
          {0, s.started_date, std::nullopt, s.completion_type, {s.sequences.begin(), s.sequences.end()}});
    };
  }
};

// Brings a list to the form Scanned keeps, so that the two can be compared whole. It works on its
// own copy.
std::vector<BreathSessionStats> without_ids_and_ends(std::vector<BreathSessionStats> sessions) {
  for (auto& s : sessions) {
    s.id = 0;
    s.completed_date.reset();
  }
  return sessions;
}

TEST_F(Sessions, CreateStoresTheTextFormsAndReturnsThePayloadWithItsId) {
  // Covers a start with a fraction, an end without one, and a second sequence that has no phases.
  const BreathSessionStatsCreatePayload payload{
      today_at(8h + 30min, 250'000'000),
      today_at(8h + 35min),
      BreathSessionCompletionType::snoozed,
      {{{{BreathPhaseType::countdown, 3000, 1.0}, {BreathPhaseType::hold_in, 4000, 0.25}}}, {{}}}};
  auto created = repo.create(payload);
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(*created, (BreathSessionStats{1, payload.started_date, payload.completed_date, payload.completion_type,
                                          payload.sequences}));
  EXPECT_EQ(*repo.find_by_id(1), *created);
  // Fixes the stored text byte for byte: the column order, the fraction only where there is one,
  // the hyphen in hold-in, the key order and rates that keep their decimal point.
  EXPECT_EQ(sqlite3_cli(f.file(), "SELECT * FROM breath_session_stats;\n"),
            "1|2024-03-15 08:30:00.250+00:00|2024-03-15 08:35:00+00:00|snoozed|"
            R"([{"phases":[{"phase_type":"countdown","duration_ms":3000,"completion_rate":1.0},)"
            R"({"phase_type":"hold-in","duration_ms":4000,"completion_rate":0.25}]},{"phases":[]}])"
            "\n");

  auto open = repo.create(started(today_at(9h)));
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->id, 2);
  EXPECT_EQ(open->completed_date, std::nullopt);
  // A session without an end is stored as NULL, not as an empty text.
  EXPECT_EQ(sqlite3_cli(f.file(), "SELECT completed_date IS NULL FROM breath_session_stats WHERE id = 2;\n"), "1\n");
}

TEST_F(Sessions, ListsAreNewestFirstAndRangesIncludeTheirStartOnly) {
  EXPECT_EQ(ids(repo.find_all()), std::vector<std::int32_t>{});
  EXPECT_EQ(in_range(today_at(0s), today_at(23h)), std::vector<std::int32_t>{});
  // Inserted out of time order, so sorting by id would show: ids 1 to 5 start at 10:00:00,
  // 10:00:00.5, 09:00, 10:00:01 and 11:00.
  for (auto start : {today_at(10h), today_at(10h, 500'000'000), today_at(9h), today_at(10h + 1s), today_at(11h)})
    repo.create(started(start));

  EXPECT_EQ(ids(repo.find_all()), (std::vector<std::int32_t>{5, 4, 2, 1, 3}));
  // Id 1 starts exactly at the lower bound and is in; id 4 starts exactly at the upper bound and
  // is out.
  EXPECT_EQ(in_range(today_at(10h), today_at(10h + 1s)), (std::vector<std::int32_t>{2, 1}));
  // Equal bounds hold nothing, not even the session starting at that instant.
  EXPECT_EQ(in_range(today_at(10h), today_at(10h)), std::vector<std::int32_t>{});
  EXPECT_EQ(in_range(today_at(9h), today_at(11h)), (std::vector<std::int32_t>{4, 2, 1, 3}));
  EXPECT_EQ(in_range(UtcInstant{}, *UtcInstant::from_parts(sys_days(9999y / December / 31), 0)),
            (std::vector<std::int32_t>{5, 4, 2, 1, 3}));
}

TEST_F(Sessions, ScansHandOverWhatTheListsHold) {
  const std::vector<BreathSessionSequenceStats> box{{{{BreathPhaseType::countdown, 3000, 1.0},
                                                      {BreathPhaseType::inhale, 4000, 1.0},
                                                      {BreathPhaseType::exhale, 4000, 0.5}}}};
  // Two rows an hour, 24 in all: odd ids start on the hour and even ids at half past, so ids 5 and
  // 9, altered below, start at 02:00 and 04:00. The hold-in phase lasts i milliseconds, which
  // makes the content of each half-past row different, so sequences handed over with the wrong row
  // would show.
  for (int i = 0; i < 12; ++i) {
    repo.create({today_at(hours(i)), today_at(hours(i) + 1min), BreathSessionCompletionType::finished,
                 i % 3 == 0 ? box : one_inhale});
    repo.create({today_at(hours(i) + 30min),
                 std::nullopt,
                 BreathSessionCompletionType::skipped,
                 {{{{BreathPhaseType::hold_in, static_cast<std::uint64_t>(i), 0.25}}}}});
  }
  // Texts the program does not write, read the strict way between the others.
  sqlite3_cli(f.file(), R"(UPDATE breath_session_stats SET sequences = '[ {"phases": []} ]' WHERE id = 5;)"
                        R"(UPDATE breath_session_stats SET sequences = '[{"phases":[{"duration_ms":7,)"
                        R"("phase_type":"inhale","completion_rate":1}]}]' WHERE id = 9;)"
                        "\n");
  Scanned all;
  ASSERT_TRUE(repo.scan_all(all.visit()).has_value());
  // The comparison covers order as well as content, so a scan has to go newest first like the
  // list.
  EXPECT_EQ(all.sessions, without_ids_and_ends(*repo.find_all()));
  ASSERT_EQ(all.sessions.size(), 24u);
  // Looks for the two altered rows by content. Comparing scan and list alone would also pass if
  // both had left them out.
  const auto holds = [&](const std::vector<BreathSessionSequenceStats>& sequences) {
    return std::ranges::any_of(all.sessions, [&](const auto& s) { return s.sequences == sequences; });
  };
  EXPECT_TRUE(holds({{}}));
  EXPECT_TRUE(holds({{{{BreathPhaseType::inhale, 7, 1.0}}}}));
  Scanned range;
  ASSERT_TRUE(repo.scan_in_range(today_at(2h), today_at(7h + 30min), range.visit()).has_value());
  EXPECT_EQ(range.sessions, without_ids_and_ends(*repo.find_in_range(today_at(2h), today_at(7h + 30min))));
  // 02:00 to 07:00 on the hour makes six and 02:30 to 06:30 makes five; the session at 07:30 is
  // the excluded end.
  EXPECT_EQ(range.sessions.size(), 11u);
}

TEST_F(Sessions, TheRangeQueryIsServedByTheStartIndex) {
  // Plans the statement spelled out here, so a change to the repository's own query does not reach
  // this test.
  const std::string plan =
      sqlite3_cli(f.file(),
                  "EXPLAIN QUERY PLAN SELECT id, started_date, completed_date, completion_type, sequences "
                  "FROM breath_session_stats WHERE started_date >= '2024' AND started_date < '2025' "
                  "ORDER BY started_date DESC;\n");
  EXPECT_THAT(plan, HasSubstr("USING INDEX idx_breath_session_stats_started"));
  // SQLite names a temporary B-tree when it has to sort rows itself. Without one, the index also
  // supplies the descending order.
  EXPECT_THAT(plan, ::testing::Not(HasSubstr("TEMP B-TREE")));
}

TEST_F(Sessions, UpdateWritesDatesAndSequencesButNotTheCompletionType) {
  repo.create(started(today_at(9h)));
  // Differs from the stored row in both dates, the completion type and the sequences, so a field
  // that is not written keeps a visible old value.
  const BreathSessionStats changed{1, today_at(7h), today_at(7h + 1min), BreathSessionCompletionType::skipped, {}};
  ASSERT_TRUE(repo.update(changed).has_value());
  // The type is still finished although skipped was passed, and the empty list has replaced the
  // stored inhale.
  EXPECT_EQ(*repo.find_by_id(1),
            (BreathSessionStats{1, today_at(7h), today_at(7h + 1min), BreathSessionCompletionType::finished, {}}));
  // An update of an unknown id reports NotFound, unlike a removal.
  EXPECT_EQ(repo.update({42, today_at(7h), std::nullopt, BreathSessionCompletionType::finished, {}}),
            RepositoryResult<>(std::unexpected(NotFound{42})));
}

TEST_F(Sessions, DeleteOfAnUnknownIdSucceeds) {
  repo.create(started(today_at(9h)));
  // Removing an id that was never there is a success, so callers cannot learn from the result
  // whether a row was deleted.
  EXPECT_TRUE(repo.remove(7).has_value());
  EXPECT_TRUE(repo.remove(1).has_value());
  EXPECT_EQ(repo.find_by_id(1), RepositoryResult<BreathSessionStats>(std::unexpected(NotFound{1})));
}

TEST_F(Sessions, ARowThatCannotBeReadIsLeftOutOfListsAndScansAndLoggedOnce) {
  struct Case {
    std::string name;
    std::string set;
    std::string error;
  };
  // Each case spoils one column of the middle row. Error texts count columns from zero, so
  // completion_type is index 3 and completed_date index 2. Values are matched exactly: 'Finished'
  // with a capital is unknown, and the hour 9 without its leading zero does not read.
  for (const auto& c : std::vector<Case>{
           {"no completion type", "completion_type = NULL", "Storage error: invalid column type Null at index 3"},
           {"unknown completion type", "completion_type = 'Finished'",
            "Storage error: invalid BreathSessionCompletionType: Finished"},
           {"a date that does not read", "started_date = '2024-03-15 9:00:00+00:00'",
            "Storage error: invalid date-time"},
           {"a completed date that is not text", "completed_date = X'35'",
            "Storage error: invalid column type Blob at index 2"},
           {"sequences that are not sessions", R"(sequences = '[{"phases":[{"phase_type":"breathe"}]}]')",
            "Storage error: unknown variant `breathe`"},
           {"sequences followed by more", "sequences = '[] x'", "Storage error: "},
           {"sequences that are not JSON", "sequences = '[{\"phases\":'", "Storage error: "},
       }) {
    // A new database and a new log capture for each case, so the spoiled row is id 2 again and the
    // line count starts from nothing.
    DataFixture fresh;
    log::Capture logs;
    auto& sessions = *fresh.db.sessions;
    sessions.create(started(today_at(9h)));
    sessions.create(started(today_at(10h)));
    sessions.create(started(today_at(11h)));
    sqlite3_cli(fresh.file(), "UPDATE breath_session_stats SET " + c.set + " WHERE id = 2;\n");

    // The rows on either side must still come, newest first: one bad row neither fails the list
    // nor cuts it short.
    EXPECT_EQ(ids(sessions.find_all()), (std::vector<std::int32_t>{3, 1})) << c.name;
    EXPECT_EQ(ids(sessions.find_in_range(today_at(0h), today_at(12h))), (std::vector<std::int32_t>{3, 1})) << c.name;
    Scanned all, range;
    EXPECT_TRUE(sessions.scan_all(all.visit()).has_value()) << c.name;
    EXPECT_TRUE(sessions.scan_in_range(today_at(0h), today_at(12h), range.visit()).has_value()) << c.name;
    // Built from single lookups of the good rows, so the scans are checked against another way of
    // reading.
    const auto others = without_ids_and_ends({*sessions.find_by_id(3), *sessions.find_by_id(1)});
    EXPECT_EQ(all.sessions, others) << c.name;
    EXPECT_EQ(range.sessions, others) << c.name;
    // A list can leave a row out, but a caller asking for this id has to be told that it failed.
    EXPECT_FALSE(sessions.find_by_id(2).has_value()) << c.name << ": asked for by its id, the row still fails";

    // The lists, the scans and the lookup by id have run by now and share one line between them.
    const auto lines = logs.texts("tolvi_lib::data::stats::stats_repository");
    ASSERT_EQ(lines.size(), 1u) << c.name << ": one line for the row, however many reads met it";
    EXPECT_THAT(lines[0], StartsWith("skipping session id=2 that cannot be read: " + c.error)) << c.name;
  }
}

TEST_F(Sessions, StartUpAndStatementFailures) {
  // The failure is matched by a piece of the statement's text, so only the index step of the
  // set-up fails. The lock is a temporary that ends with its statement, so it is not held while
  // the next call uses the connection.
  f.db.connection->lock()->fail_statements_containing("CREATE INDEX");
  auto init = init_breath_session_stats_table(f.db.connection);
  ASSERT_FALSE(init.has_value());
  EXPECT_THAT(init.error(), StartsWith("Could not instantiate table: breath_session_stats: "));
  f.db.connection->lock()->clear_failures();

  f.db.connection->lock()->fail_statements_containing("INSERT INTO breath_session_stats");
  // The failure comes back as an error value with its message, not as an exception.
  auto created = repo.create(started(today_at(9h)));
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(to_string(created.error()), "Storage error: injected failure");
}

TEST(SessionRecords, ReadingRules) {
  // Valid at the edges: a duration of zero and a rate written as a whole number.
  const std::string phases =
      R"("sequences":[{"phases":[{"phase_type":"hold-out","duration_ms":0,"completion_rate":1}]}])";
  const std::string start = R"("started_date":"2024-03-15T08:30:00.000Z")";
  // Each entry is a name, a JSON text and a piece of the expected error; an empty error means the
  // text must read. An absent and a null completion date are both fine, and the unknown key x is
  // passed over. Variants are matched by exact spelling, so Skipped and hold_out fail, and
  // durations must be whole and not negative.
  expect_reading_rules<BreathSessionStatsCreatePayload>({
      {"completed date absent", "{" + start + R"(,"completion_type":"skipped",)" + phases + "}", ""},
      {"completed date null",
       "{" + start + R"(,"completed_date":null,"completion_type":"skipped","x":1,)" + phases + "}", ""},
      {"no start", R"({"completed_date":null,"completion_type":"skipped",)" + phases + "}",
       "missing field `started_date`"},
      {"no sequences", "{" + start + R"(,"completion_type":"skipped"})", "missing field `sequences`"},
      {"unknown completion type", "{" + start + R"(,"completion_type":"Skipped",)" + phases + "}",
       "unknown variant `Skipped`, expected one of `finished`, `skipped`, `snoozed`"},
      {"unknown phase type",
       "{" + start +
           R"(,"completion_type":"skipped","sequences":[{"phases":[{"phase_type":"hold_out","duration_ms":0,"completion_rate":1}]}]})",
       "unknown variant `hold_out`"},
      {"fractional duration",
       "{" + start +
           R"(,"completion_type":"skipped","sequences":[{"phases":[{"phase_type":"inhale","duration_ms":1.5,"completion_rate":1}]}]})",
       "expected u64"},
      {"negative duration",
       "{" + start +
           R"(,"completion_type":"skipped","sequences":[{"phases":[{"phase_type":"inhale","duration_ms":-1,"completion_rate":1}]}]})",
       "expected u64"},
      {"date without an offset", R"({"started_date":"2024-03-15T08:30:00","completion_type":"skipped",)" + phases + "}",
       "invalid date-time"},
      {"date in year 10000",
       R"({"started_date":"9999-12-31T23:30:00-01:00","completion_type":"skipped",)" + phases + "}",
       "outside the years 0000 to 9999"},
  });
  // One below the smallest 32-bit integer, -2147483648, so the id must be refused, not wrapped.
  auto id = json::from_str<BreathSessionStats>(R"({"id":-2147483649,)" + start + R"(,"completion_type":"skipped",)" +
                                               phases + "}");
  ASSERT_FALSE(id.has_value());
  EXPECT_THAT(id.error().message, HasSubstr("expected i32"));
}

}  // namespace
}  // namespace tolvi::data::stats
