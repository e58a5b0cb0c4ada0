/*
 * Runs the breath cycle preset repository on a SQLite database file and checks it from two sides:
 * the results it returns, and the rows sqlite3_cli reads from or plants in the same file. Every
 * database test starts from a fresh fixture holding the three built-in presets, so the first
 * preset a test creates gets id 4. Failures are injected by a piece of statement text on the
 * shared connection and last until cleared, so a test that goes on afterwards clears them first.
 * The final test needs no database and fixes how the records look in JSON.
 */
#include "data/breathing_patterns/repository.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/support/data_fixture.hpp"
#include "data/support/reading_rules.hpp"

namespace tolvi::data::breathing_patterns {
namespace {

using testing::DataFixture;
using testing::expect_reading_rules;
using ::testing::HasSubstr;
using testing::sqlite3_cli;

// The three constants are compared as whole records, so a changed word or phase length in the
// seeded presets fails these tests until it is changed here too.
const BreathCyclePreset just_breathe{
    1,
    "Just Breathe",
    "Simple 5-5 rhythm. Great for beginners and daily use. Often called coherence breathing.",
    {5, 0, 5, 0},
    true};
const BreathCyclePreset box_breath{
    2, "Box Breath", "Equal 4s phases. Calms the nervous system and sharpens focus.", {4, 4, 4, 4}, true};
const BreathCyclePreset four_seven_eight{
    3, "4-7-8", "Extended hold. Relieves anxiety and eases into sleep or deep relaxation.", {4, 7, 8, 0}, true};

// repo is a reference into f, so f has to stay declared before it.
struct Presets : ::testing::Test {
  DataFixture f;
  BreathCyclePresetRepository& repo = *f.db.presets;

  // The guard from lock() is a temporary that ends with the statement, so the repository can lock
  // the connection again right away.
  void fail_statements_containing(std::string part) {
    f.db.connection->lock()->fail_statements_containing(std::move(part));
  }
  // Gives the raw row as text, columns parted by | and closed by a newline, so a test can see what
  // was written without going through the repository's own reading.
  std::string stored(std::int32_t id) {
    return sqlite3_cli(f.file(), "SELECT * FROM breath_cycle_presets WHERE id = " + std::to_string(id) + ";\n");
  }
};

TEST_F(Presets, ANewDatabaseHoldsExactlyTheBuiltInPresets) {
  auto all = repo.find_all();
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, (std::vector<BreathCyclePreset>{just_breathe, box_breath, four_seven_eight}));
  EXPECT_EQ(*repo.find_by_id(3), four_seven_eight);
}

// Empty texts, negative phases and both ends of the i8 range go in and come back unchanged: create
// does not judge the values.
TEST_F(Presets, CreateStoresAUserPresetWithTheNextIdAndTheValuesAsGiven) {
  auto first = repo.create({"", "", {-3, 0, 127, 0}});
  auto second = repo.create({"Calm", "slow", {-128, 1, 2, 3}});
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(*first, (BreathCyclePreset{4, "", "", {-3, 0, 127, 0}, false}));
  EXPECT_EQ(second->id, 5);
  EXPECT_EQ(*repo.find_by_id(4), *first);
  EXPECT_EQ(*repo.find_by_id(5), *second);
  // The columns run id, is_builtin, label, description, pattern. With both texts empty, three bars
  // stand between the 0 and the JSON.
  EXPECT_EQ(stored(4), "4|0|||{\"inhale\":-3,\"hold_in\":0,\"exhale\":127,\"hold_out\":0}\n");
}

TEST_F(Presets, TheStoredRowDecidesWhetherAnUpdateMayChangeIt) {
  auto mine = repo.create({"Mine", "", {1, 1, 1, 1}});
  ASSERT_TRUE(mine.has_value());
  const std::string builtin_row = stored(1);

  struct Case {
    std::string name;
    BreathCyclePreset sent;
    RepositoryResult<> expected;
  };
  // The flag in the sent record has no say: row 1 is refused with true and with false, while the
  // user's row accepts an update that claims to be built-in.
  for (const auto& c : std::vector<Case>{
           {"built-in sent as built-in", {1, "x", "y", {9, 9, 9, 9}, true}, std::unexpected(Readonly{1})},
           {"built-in sent as a user preset", {1, "x", "y", {9, 9, 9, 9}, false}, std::unexpected(Readonly{1})},
           {"no row", {42, "x", "y", {9, 9, 9, 9}, false}, std::unexpected(NotFound{42})},
           {"user preset sent as built-in", {mine->id, "New", "text", {2, 3, 4, 5}, true}, {}},
       }) {
    EXPECT_EQ(repo.update(c.sent), c.expected) << c.name;
  }
  EXPECT_EQ(stored(1), builtin_row);
  EXPECT_EQ(*repo.find_by_id(mine->id), (BreathCyclePreset{mine->id, "New", "text", {2, 3, 4, 5}, false}))
      << "is_builtin is never written";
  // Three built-ins and one user preset: the update for id 42 did not insert a row.
  EXPECT_EQ(repo.find_all()->size(), 4u);
}

TEST_F(Presets, DeleteRefusesBuiltInAndMissingPresets) {
  auto mine = repo.create({"Mine", "", {1, 1, 1, 1}});
  EXPECT_EQ(repo.remove(2), RepositoryResult<>(std::unexpected(Readonly{2})));
  EXPECT_EQ(repo.remove(42), RepositoryResult<>(std::unexpected(NotFound{42})));
  EXPECT_TRUE(repo.remove(mine->id).has_value());
  EXPECT_EQ(repo.find_by_id(mine->id), RepositoryResult<BreathCyclePreset>(std::unexpected(NotFound{mine->id})));
  EXPECT_EQ(*repo.find_by_id(2), box_breath);
}

TEST_F(Presets, StartUpFillsFreeBuiltInIdsAndLeavesTakenOnesAlone) {
  // Edits the file behind the repository: id 3 becomes free, and id 2 is held by a row that no
  // longer counts as built-in.
  sqlite3_cli(f.file(),
              "DELETE FROM breath_cycle_presets WHERE id = 3;\n"
              "UPDATE breath_cycle_presets SET is_builtin = 0, label = 'taken' WHERE id = 2;\n");
  auto again = init_breath_cycle_presets(f.db.connection);
  ASSERT_TRUE(again.has_value());
  auto all = again->find_all();
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 3u);
  // Only the label and the flag differ from box_breath, which shows that the second start-up did
  // not rewrite the row.
  EXPECT_EQ((*all)[1], (BreathCyclePreset{2, "taken", box_breath.description, box_breath.pattern, false}));
  EXPECT_EQ((*all)[2], four_seven_eight);
}

TEST_F(Presets, StartUpFailuresStopWithTheirMessages) {
  fail_statements_containing("CREATE TABLE IF NOT EXISTS breath_cycle_presets");
  auto table = init_breath_cycle_presets(f.db.connection);
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(
      table.error(),
      R"(Could not instantiate table: breath_cycle_presets: StorageError(Error { code: 1, message: "injected failure" }))");
  // Without this the second start-up would fail at the table again and never reach the built-ins.
  f.db.connection->lock()->clear_failures();

  // The first built-in is inserted, the commit fails: nothing of the transaction stays.
  sqlite3_cli(f.file(), "DELETE FROM breath_cycle_presets;\n");
  fail_statements_containing("COMMIT");
  auto builtins = init_breath_cycle_presets(f.db.connection);
  ASSERT_FALSE(builtins.has_value());
  EXPECT_EQ(
      builtins.error(),
      R"(Could not initialize built-in breath cycle presets: StorageError(Error { code: 1, message: "injected failure" }))");
  EXPECT_EQ(sqlite3_cli(f.file(), "SELECT count(*) FROM breath_cycle_presets;\n"), "0\n");
  // Autocommit is on only when no transaction is open, so the failed commit was also rolled back
  // and later statements do not join it.
  EXPECT_TRUE(f.db.connection->lock()->autocommit());
}

TEST_F(Presets, StorageFailuresAndUnreadableRowsAreStorageErrors) {
  fail_statements_containing("INSERT INTO breath_cycle_presets");
  EXPECT_EQ(to_string(repo.create({"x", "", {}}).error()), "Storage error: injected failure");
  f.db.connection->lock()->clear_failures();

  // Row 8 holds a number where the pattern text belongs, in the fifth column and so at index 4.
  // Row 9 holds readable JSON, but 200 is above the i8 maximum of 127.
  sqlite3_cli(f.file(),
              "INSERT INTO breath_cycle_presets VALUES (8, 0, 'a', '', 5);\n"
              "INSERT INTO breath_cycle_presets VALUES (9, 0, 'b', '', '{\"inhale\":200,\"hold_in\":0,"
              "\"exhale\":0,\"hold_out\":0}');\n");
  auto wrong_type = repo.find_by_id(8);
  ASSERT_FALSE(wrong_type.has_value());
  EXPECT_EQ(to_string(wrong_type.error()), "Storage error: invalid column type Integer at index 4, name pattern");
  auto out_of_range = repo.find_by_id(9);
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_THAT(to_string(out_of_range.error()), HasSubstr("expected i8"));
  // The built-in rows are still readable here, yet one bad row fails the whole list.
  EXPECT_FALSE(repo.find_all().has_value()) << "no partial list";
}

TEST(PresetRecords, ReadingRules) {
  const std::string pattern = R"("pattern":{"inhale":4,"hold_in":7,"exhale":8,"hold_out":0})";
  // The phases are i8: -128 and 127 are the outermost values, and 128 and -129 are each one step
  // beyond. A pattern must be an object with named fields, so the array form is refused even with
  // four fitting numbers.
  expect_reading_rules<BreathCyclePresetCreatePayload>({
      {"whole record, extra key", R"({"label":"","description":"d","extra":1,)" + pattern + "}", ""},
      {"lowest and highest",
       R"({"label":"","description":"","pattern":{"inhale":-128,"hold_in":127,"exhale":0,"hold_out":0}})", ""},
      {"above the range",
       R"({"label":"","description":"","pattern":{"inhale":128,"hold_in":0,"exhale":0,"hold_out":0}})",
       "invalid value: integer `128`, expected i8"},
      {"below the range",
       R"({"label":"","description":"","pattern":{"inhale":-129,"hold_in":0,"exhale":0,"hold_out":0}})",
       "invalid value: integer `-129`, expected i8"},
      {"a fraction", R"({"label":"","description":"","pattern":{"inhale":4.5,"hold_in":0,"exhale":0,"hold_out":0}})",
       "invalid type: floating point `4.5`, expected i8"},
      {"missing field", R"({"label":"","description":"","pattern":{"inhale":4,"hold_in":0,"exhale":0}})",
       "missing field `hold_out`"},
      {"given twice", R"({"label":"a","label":"b","description":"",)" + pattern + "}", "duplicate field `label`"},
      {"not an object", R"({"label":"","description":"","pattern":[4,7,8,0]})", "expected struct BreathCyclePattern"},
      {"payload not an object", "3", "invalid type: integer `3`, expected struct BreathCyclePresetCreatePayload"},
  });
  // The comparison is on text, so the order of the keys counts as well as their values.
  EXPECT_EQ(json::to_string(just_breathe),
            R"({"id":1,"label":"Just Breathe","description":")" + just_breathe.description +
                R"(","pattern":{"inhale":5,"hold_in":0,"exhale":5,"hold_out":0},"is_builtin":true})");
  // Ids are i32, and 2147483648 is one more than the largest of them.
  auto preset = json::from_str<BreathCyclePreset>(R"({"id":2147483648,"label":"","description":"",)" + pattern +
                                                  R"(,"is_builtin":false})");
  ASSERT_FALSE(preset.has_value());
  EXPECT_THAT(preset.error().message, HasSubstr("expected i32"));
}

}  // namespace
}  // namespace tolvi::data::breathing_patterns
