/*
 * Runs a playlist repository against a real database file: what it writes is read back through the
 * repository, or counted through sqlite3_cli to see the file from outside. Sections are written as
 * preset id, rounds and seq, and seq decides their order on reading. Failures are provoked by
 * breaking a key of the tables, by making chosen statements fail on the connection, or by planting
 * a bad value in the file. After a failed write the tests check that the earlier state is intact.
 * The last test covers the JSON form of the records.
 */
#include "data/playlist/repository.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/support/data_fixture.hpp"
#include "data/support/reading_rules.hpp"

namespace tolvi::data::playlist {
namespace {

using testing::DataFixture;
using testing::expect_reading_rules;
using ::testing::HasSubstr;
using testing::sqlite3_cli;
using ::testing::StartsWith;

// A fixture is built anew for each test, so playlist ids start at 1 every time. The reference
// points into f, which must be declared first because members are initialised in that order.
struct Playlists : ::testing::Test {
  DataFixture f;
  PlaylistRepository& repo = *f.db.playlists;

  // The result is the printed text, so callers compare with "0\n" and not with a number. The table
  // name is pasted into the SQL and has to be a plain identifier.
  std::string count(std::string_view table) {
    return sqlite3_cli(f.file(), "SELECT count(*) FROM " + std::string(table) + ";\n");
  }
  // Gives the id of a preset the test made itself. Deleting it leaves the built-in presets 1 to 3
  // in place for the other sections.
  std::int32_t user_preset() { return f.db.presets->create({"mine", "", {1, 2, 3, 4}})->id; }
};

TEST_F(Playlists, CreateKeepsTheGivenOrderAndReadingOrdersBySeq) {
  EXPECT_EQ(repo.find_all()->size(), 0u);
  auto created = repo.create({"Morning", "wake up", 10, {{1, 4, 3}, {2, 1, 1}, {3, 2, 2}}});
  ASSERT_TRUE(created.has_value());
  // The returned playlist echoes the sections as given, with seq 3, 1, 2. Only a later read sorts
  // them, so the two results differ for the same playlist.
  EXPECT_EQ(*created, (Playlist{1, "Morning", "wake up", 10, {{1, 4, 3}, {2, 1, 1}, {3, 2, 2}}}));
  auto empty = repo.create({"", "", 0, {}});
  // A countdown of -5, 0 rounds and a seq of -1 are stored unchanged: the repository puts no range
  // on these numbers.
  auto odd_values = repo.create({"odd", "", -5, {{1, 0, -1}}});
  ASSERT_TRUE(empty.has_value() && odd_values.has_value());

  EXPECT_EQ(*repo.find_by_id(1), (Playlist{1, "Morning", "wake up", 10, {{2, 1, 1}, {3, 2, 2}, {1, 4, 3}}}));
  auto all = repo.find_all();
  ASSERT_TRUE(all.has_value());
  // The playlist without sections must be in the list too, so reading may not drop a playlist that
  // has no matching section row.
  EXPECT_EQ(*all, (std::vector<Playlist>{*repo.find_by_id(1), {2, "", "", 0, {}}, {3, "odd", "", -5, {{1, 0, -1}}}}));
  EXPECT_EQ(repo.find_by_id(7), RepositoryResult<Playlist>(std::unexpected(NotFound{7})));
}

TEST_F(Playlists, ACreateThatBreaksAConstraintWritesNothing) {
  struct Case {
    std::string name;
    std::vector<PlaylistSection> sections;
  };
  // The first case breaks the primary key of playlist_id and seq, the second the foreign key to
  // the presets. In both the playlist and its first section are valid, so zero rows afterwards
  // need the whole create to be undone, not just the bad section.
  for (const auto& c : std::vector<Case>{
           {"two sections share a seq", {{1, 1, 0}, {2, 1, 0}}},
           {"a preset that does not exist", {{1, 1, 0}, {99, 1, 1}}},
       }) {
    auto created = repo.create({"x", "", 0, c.sections});
    ASSERT_FALSE(created.has_value()) << c.name;
    EXPECT_THAT(to_string(created.error()), StartsWith("Storage error: ")) << c.name;
    EXPECT_EQ(count("playlist"), "0\n") << c.name;
    EXPECT_EQ(count("playlist_sections"), "0\n") << c.name;
  }
}

TEST_F(Playlists, ANewPlaylistTakesTheLargestIdPlusOne) {
  ASSERT_TRUE(repo.create({"a", "", 0, {}}).has_value());
  ASSERT_TRUE(repo.create({"b", "", 0, {}}).has_value());
  ASSERT_TRUE(repo.remove(2).has_value());
  // With 2 gone the largest id is 1, so the new playlist gets 2 again. An id kept from before a
  // removal can therefore come to mean another playlist.
  EXPECT_EQ(repo.create({"c", "", 0, {}})->id, 2);
}

TEST_F(Playlists, UpdateReplacesTheRecordAndAllItsSections) {
  ASSERT_TRUE(repo.create({"a", "b", 1, {{1, 1, 0}, {2, 1, 1}}}).has_value());
  ASSERT_TRUE(repo.update({1, "new", "text", 30, {{3, 9, 5}}}).has_value());
  EXPECT_EQ(*repo.find_by_id(1), (Playlist{1, "new", "text", 30, {{3, 9, 5}}}));
  // An empty list is an instruction to remove the sections, not a sign to leave them alone.
  ASSERT_TRUE(repo.update({1, "new", "text", 30, {}}).has_value());
  EXPECT_EQ(repo.find_by_id(1)->sections, std::vector<PlaylistSection>{});
  // Updating an unknown id reports NotFound and does not create the playlist.
  EXPECT_EQ(repo.update({42, "x", "", 0, {}}), RepositoryResult<>(std::unexpected(NotFound{42})));
}

TEST_F(Playlists, AFailedUpdateChangesNothing) {
  const Playlist stored{1, "kept", "as is", 5, {{1, 1, 0}, {2, 2, 1}}};
  // The create payload has no id, so the fields are passed one by one. The stored record expects
  // id 1, which the first playlist gets.
  ASSERT_TRUE(repo.create({stored.name, stored.description, stored.countdown_seconds, stored.sections}).has_value());
  struct Case {
    std::string name;
    std::vector<PlaylistSection> sections;
  };
  // Replacing sections means the old ones must go, so a constraint failure has to bring back the
  // two stored sections as well as the name and countdown.
  for (const auto& c : std::vector<Case>{
           {"two sections share a seq", {{3, 1, 4}, {3, 1, 4}}},
           {"a preset that does not exist", {{3, 1, 0}, {99, 1, 1}}},
       }) {
    auto updated = repo.update({1, "changed", "changed", 99, c.sections});
    ASSERT_FALSE(updated.has_value()) << c.name;
    EXPECT_THAT(to_string(updated.error()), StartsWith("Storage error: ")) << c.name;
    EXPECT_EQ(*repo.find_by_id(1), stored) << c.name;
  }
  // Failing at COMMIT lets the statements before it succeed, so the new values are already in the
  // open transaction. The temporary from lock() ends with this line, and nothing is held while the
  // repository runs.
  f.db.connection->lock()->fail_statements_containing("COMMIT");
  EXPECT_FALSE(repo.update({1, "changed", "", 0, {}}).has_value());
  f.db.connection->lock()->clear_failures();
  EXPECT_EQ(*repo.find_by_id(1), stored) << "a failed commit";
  // Autocommit is on only when no transaction is open. A failed commit that was not rolled back
  // would leave one behind, and later writes would join it.
  EXPECT_TRUE(f.db.connection->lock()->autocommit());
}

TEST_F(Playlists, DeletingAPlaylistOrAPresetCascadesToTheSections) {
  const std::int32_t preset = user_preset();
  ASSERT_TRUE(repo.create({"one", "", 0, {{1, 1, 0}, {preset, 2, 1}, {2, 3, 2}}}).has_value());
  ASSERT_TRUE(repo.create({"two", "", 0, {{preset, 1, 0}}}).has_value());
  ASSERT_TRUE(repo.create({"three", "", 0, {{3, 1, 0}}}).has_value());

  ASSERT_TRUE(f.db.presets->remove(preset).has_value());
  auto all = repo.find_all();
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 3u);
  // The middle section went with its preset. The remaining ones keep seq 0 and 2; the gap is not
  // closed.
  EXPECT_EQ((*all)[0].sections, (std::vector<PlaylistSection>{{1, 1, 0}, {2, 3, 2}}));
  EXPECT_EQ((*all)[1].sections, std::vector<PlaylistSection>{});

  ASSERT_TRUE(repo.remove(3).has_value());
  // Removing an id that does not exist succeeds, whereas updating one is an error.
  ASSERT_TRUE(repo.remove(42).has_value());
  EXPECT_EQ(count("playlist"), "2\n");
  // Playlist one keeps two of its three sections, two lost its only one with the preset, and three
  // lost its own by cascade.
  EXPECT_EQ(count("playlist_sections"), "2\n");
}

TEST_F(Playlists, StartUpAndStorageFailures) {
  // The tables exist already, so init would otherwise succeed. The error lists both tables because
  // they are created as one batch.
  f.db.connection->lock()->fail_statements_containing("CREATE TABLE IF NOT EXISTS playlist");
  auto init = init_playlist_tables(f.db.connection);
  ASSERT_FALSE(init.has_value());
  EXPECT_THAT(init.error(), StartsWith("Could not instantiate table: playlist, playlist_sections: "));
  f.db.connection->lock()->clear_failures();

  ASSERT_TRUE(repo.create({"a", "", 0, {}}).has_value());
  // SQLite column types are only preferences in such a table: text that is no number is stored as
  // text even in an INTEGER column. Reading has to check the type, and one bad row fails the whole
  // find_all.
  sqlite3_cli(f.file(), "INSERT INTO playlist_sections VALUES (1, 1, 'many', 0);\n");
  auto all = repo.find_all();
  ASSERT_FALSE(all.has_value());
  // The index counts the columns of the reading query from 0. In the table itself rounds is at 2.
  EXPECT_EQ(to_string(all.error()), "Storage error: invalid column type Text at index 1, name rounds");
}

TEST(PlaylistRecords, ReadingRules) {
  const std::string rest = R"("name":"n","description":"","countdown_seconds":0)";
  // Each row is a label, the input and a part of the expected error, which is empty for the input
  // that is accepted. Whole numbers must be written without a fraction, so even 2.0 is refused,
  // and 2147483648 is one more than 32 signed bits hold.
  expect_reading_rules<PlaylistCreatePayload>({
      {"extra key", "{" + rest + R"(,"label":"x","sections":[{"breath_cycle_preset_id":1,"rounds":0,"seq":-1}]})", ""},
      {"no sections", "{" + rest + "}", "missing field `sections`"},
      {"null sections", "{" + rest + R"(,"sections":null})", "invalid type: null, expected a sequence"},
      {"fraction", R"({"name":"n","description":"","countdown_seconds":2.5,"sections":[]})", "expected i32"},
      {"whole fraction", R"({"name":"n","description":"","countdown_seconds":2.0,"sections":[]})", "expected i32"},
      {"beyond 32 bits", R"({"name":"n","description":"","countdown_seconds":2147483648,"sections":[]})",
       "expected i32"},
      {"section field missing", "{" + rest + R"(,"sections":[{"breath_cycle_preset_id":1,"rounds":1}]})",
       "missing field `seq`"},
      {"section not an object", "{" + rest + R"(,"sections":[1]})", "expected struct PlaylistSection"},
  });
  // The same text is a valid create payload; a stored playlist also needs its id.
  auto without_id = json::from_str<Playlist>("{" + rest + R"(,"sections":[]})");
  ASSERT_FALSE(without_id.has_value());
  EXPECT_THAT(without_id.error().message, HasSubstr("missing field `id`"));
  EXPECT_EQ(json::to_string(Playlist{3, "n", "d", 5, {{1, 2, 3}}}),
            R"({"id":3,"name":"n","description":"d","countdown_seconds":5,)"
            R"("sections":[{"breath_cycle_preset_id":1,"rounds":2,"seq":3}]})");
}

}  // namespace
}  // namespace tolvi::data::playlist
