/*
 * Opens databases in temporary directories and compares what the library returns with what
 * sqlite3_cli reads from the same file. open_all goes from a directory to ready repositories,
 * while open_database stops at the connection, so the tests can tell a refusal to open from a
 * refusal by one table's init function. Files are prepared before opening, since the checks run at
 * start-up, and each refusal is pinned by the text of its error. The last test covers the two
 * texts of a repository error.
 */
#include "data/database.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/repository_error.hpp"
#include "data/startup.hpp"
#include "data/support/data_fixture.hpp"
#include "platform/log/capture.hpp"

namespace tolvi::data {
namespace {

namespace fs = std::filesystem;
using testing::DataFixture;
using ::testing::ElementsAre;
using testing::open_all;
using testing::sqlite3_cli;
using testing::TempDir;

// Each table and the index exactly as declared (SQLite keeps the text, less "IF NOT EXISTS").
constexpr std::string_view declared_schema =
    "CREATE TABLE breath_cycle_presets (id INTEGER PRIMARY KEY, is_builtin BOOLEAN NOT NULL, label TEXT NOT NULL, "
    "description TEXT NOT NULL, pattern JSON NOT NULL);\n"
    "CREATE TABLE playlist (id INTEGER PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL, "
    "countdown_seconds INTEGER NOT NULL DEFAULT 0);\n"
    "CREATE TABLE playlist_sections (playlist_id INTEGER, breath_cycle_preset_id INTEGER, rounds INTEGER NOT NULL "
    "DEFAULT 1, seq INTEGER NOT NULL, PRIMARY KEY (playlist_id, seq), FOREIGN KEY (playlist_id) REFERENCES "
    "playlist(id) ON DELETE CASCADE, FOREIGN KEY (breath_cycle_preset_id) REFERENCES breath_cycle_presets(id) ON "
    "DELETE CASCADE);\n"
    "CREATE TABLE breath_session_stats (id INTEGER PRIMARY KEY, started_date TEXT NOT NULL, completed_date TEXT, "
    "completion_type TEXT, sequences JSON NOT NULL);\n"
    "CREATE INDEX idx_breath_session_stats_started ON breath_session_stats (started_date);\n";

TEST(Database, AFreshDirectoryGetsTheDeclaredTablesAndTheBuiltInPresets) {
  TempDir dir;
  // The capture has to exist before open_all runs, or the opening message would be missed.
  log::Capture logs;
  auto db = open_all(dir.path());

  const fs::path file = dir.path() / "tolvi.db";
  // ElementsAre demands exactly this one record, so a second log line on a fresh start also fails
  // the test.
  EXPECT_THAT(logs.records(),
              ElementsAre(log::Record{log::Level::info, "tolvi_lib", "opening database at " + file.string()}));
  EXPECT_EQ(sqlite3_cli(file, ".schema\n"), declared_schema);
  // There is no ORDER BY: id is an INTEGER PRIMARY KEY, so a plain scan gives the rows in id
  // order.
  EXPECT_EQ(sqlite3_cli(file, "SELECT id, is_builtin, label, pattern FROM breath_cycle_presets;\n"),
            "1|1|Just Breathe|{\"inhale\":5,\"hold_in\":0,\"exhale\":5,\"hold_out\":0}\n"
            "2|1|Box Breath|{\"inhale\":4,\"hold_in\":4,\"exhale\":4,\"hold_out\":4}\n"
            "3|1|4-7-8|{\"inhale\":4,\"hold_in\":7,\"exhale\":8,\"hold_out\":0}\n");

  // Opening again creates nothing new and leaves the rows as they are.
  auto again = open_all(dir.path());
  EXPECT_EQ(sqlite3_cli(file, ".schema\n"), declared_schema);
  // The first connection is still open here. Three rows mean that the second opening did not
  // insert the built-in presets again under new ids.
  EXPECT_EQ(again.presets->find_all()->size(), 3u);
}

TEST(Database, TheConnectionEnforcesForeignKeys) {
  DataFixture f;
  auto db = f.db.connection->lock();
  // Foreign key enforcement is a setting of each SQLite connection and is not stored in the file.
  // It must therefore be asked of the program's own connection; sqlite3_cli would report only its
  // own setting.
  auto pragma = db->prepare("PRAGMA foreign_keys");
  ASSERT_TRUE(pragma.has_value());
  ASSERT_TRUE(*pragma->step());
  EXPECT_EQ(pragma->column_int64(0), 1);
}

// A database another program made with the declared schema, under either name.
class MadeElsewhere : public ::testing::TestWithParam<std::string> {};

TEST_P(MadeElsewhere, IsReadBack) {
  TempDir dir;
  const fs::path made = dir.path() / GetParam();
  // Sections are listed as playlist, preset, rounds, seq, and the row with seq 2 goes in before
  // the one with seq 1. The expected playlist has them the other way round, so insertion order
  // cannot pass for the right one.
  sqlite3_cli(made, std::string(declared_schema) + R"sql(
INSERT INTO breath_cycle_presets VALUES (1, 1, 'Renamed', 'kept as it is', '{"inhale":5,"hold_in":0,"exhale":5,"hold_out":0}');
INSERT INTO breath_cycle_presets VALUES (7, 0, 'Mine', '', '{"inhale":-3,"hold_in":0,"exhale":127,"hold_out":1}');
INSERT INTO playlist VALUES (4, 'Evening', 'wind down', 10);
INSERT INTO playlist_sections VALUES (4, 7, 3, 2), (4, 1, 5, 1);
INSERT INTO breath_session_stats VALUES (9, '2024-03-15 08:30:00+00:00', '2024-03-15T08:31:00.250+01:00', 'skipped',
  '[{"phases":[{"phase_type":"inhale","duration_ms":4000,"completion_rate":0.5}]}]');
)sql");

  auto db = open_all(dir.path());

  auto presets = db.presets->find_all();
  ASSERT_TRUE(presets.has_value());
  // Ids 1 and 7 come from the script and opening adds 2 and 3, which makes four. Row 1 keeps its
  // changed label, because an id that is already taken is not overwritten.
  ASSERT_EQ(presets->size(), 4u) << "the free built-in ids 2 and 3 are filled in";
  EXPECT_EQ((*presets)[0], (breathing_patterns::BreathCyclePreset{1, "Renamed", "kept as it is", {5, 0, 5, 0}, true}));
  EXPECT_EQ((*presets)[1].label, "Box Breath");
  EXPECT_EQ((*presets)[3], (breathing_patterns::BreathCyclePreset{7, "Mine", "", {-3, 0, 127, 1}, false}));

  auto playlist = db.playlists->find_by_id(4);
  ASSERT_TRUE(playlist.has_value());
  EXPECT_EQ(*playlist, (playlist::Playlist{4, "Evening", "wind down", 10, {{1, 5, 1}, {7, 3, 2}}}));

  auto session = db.sessions->find_by_id(9);
  ASSERT_TRUE(session.has_value());
  // Both dates are brought to UTC and one notation. The start has a blank and +00:00 and comes out
  // with T and Z; the completion, 08:31:00.250 at +01:00, becomes 07:31:00.250Z with its fraction
  // kept.
  EXPECT_EQ(json::to_string(*session),
            R"({"id":9,"started_date":"2024-03-15T08:30:00Z","completed_date":"2024-03-15T07:31:00.250Z",)"
            R"("completion_type":"skipped","sequences":[{"phases":[{"phase_type":"inhale","duration_ms":4000,)"
            R"("completion_rate":0.5}]}]})");
}

// open_all is given only the directory, so a file under either name has to be found without the
// caller naming it.
INSTANTIATE_TEST_SUITE_P(Names, MadeElsewhere, ::testing::Values("tolvi.db", "breathing_patterns.db"));

TEST(Database, OpeningFailsWithTheStartUpMessageWhenThePathIsADirectory) {
  TempDir dir;
  fs::create_directory(dir.path() / "tolvi.db");
  auto opened = open_database(dir.path());
  ASSERT_FALSE(opened.has_value());
  EXPECT_THAT(opened.error(), ::testing::StartsWith("failed to open database: "));
  // The wording after the prefix is left open; this only demands that some reason follows it.
  EXPECT_GT(opened.error().size(), std::string_view("failed to open database: ").size());
}

// A FIFO in a side file's place would hold the first write for ever.
TEST(Database, AFileOrSideFileThatIsNoRegularFileIsRefusedBeforeSqliteOpensIt) {
  // SQLite names its side files after the main file. In the first two rounds the main file does
  // not exist, so the side files must be looked at even in an otherwise empty directory.
  for (std::string name : {"tolvi.db-journal", "tolvi.db-wal", "tolvi.db"}) {
    for (bool fifo : {true, false}) {
      TempDir dir;
      const auto path = dir.path() / name;
      if (fifo) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      } else {
        // The link leads to a character device, which reads as endless zeros. The expected message
        // names the link itself and not its target.
        fs::create_symlink("/dev/zero", path);
      }
      auto opened = open_database(dir.path());
      ASSERT_FALSE(opened.has_value()) << name;
      EXPECT_EQ(opened.error(), "failed to open database: " + path.string() + " is not a regular file");
    }
  }
}

TEST(Database, AFileOfANewerSchemaStopsStartUpWithItsReason) {
  TempDir dir;
  // Setting user_version writes a file that has no tables, so the refusal can rest on the number
  // alone. A file that never sets it has 0, which is the version this program accepts.
  sqlite3_cli(dir.path() / "tolvi.db", "PRAGMA user_version = 3;\n");
  auto opened = open_database(dir.path());
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(),
            "failed to open database: its schema version 3 is newer than this program's 0 (the database was made by "
            "a newer version)");
}

TEST(Database, AColumnThisProgramCannotFillStopsStartUpWithItsReason) {
  // The statement is left open after a comma, so that each case can append its own column and the
  // closing bracket.
  const std::string sessions_with =
      "CREATE TABLE breath_session_stats (id INTEGER PRIMARY KEY, started_date TEXT NOT NULL, completed_date TEXT, "
      "completion_type TEXT, sequences JSON NOT NULL, ";
  struct Case {
    std::string column;
    bool refused;
  };
  // An insert that does not name the column would fail only in the first case. In the second
  // SQLite fills in 'page', in the third NULL.
  for (const auto& c : std::vector<Case>{
           {"source TEXT NOT NULL", true}, {"source TEXT NOT NULL DEFAULT 'page'", false}, {"source TEXT", false}}) {
    TempDir dir;
    sqlite3_cli(dir.path() / "tolvi.db", sessions_with + c.column + ");\n");
    auto connection = open_database(dir.path());
    // Opening succeeds even in the refused case: the columns are compared when the table is
    // initialised, not when the file is opened.
    ASSERT_TRUE(connection.has_value()) << connection.error();
    auto sessions = stats::init_breath_session_stats_table(*connection);
    if (!c.refused) {
      EXPECT_TRUE(sessions.has_value()) << c.column << ": " << sessions.error();
      continue;
    }
    ASSERT_FALSE(sessions.has_value()) << c.column;
    EXPECT_EQ(sessions.error(),
              "Could not instantiate table: breath_session_stats: the column source takes no NULL and has no default, "
              "and this program does not fill it (the database was made by another version)");
  }
  // Each table of a batch is looked at.
  TempDir dir;
  // Only the second table of the batch exists beforehand, and it has the extra column. The error
  // names that table alone, unlike a failing statement of the batch, which is reported under both
  // names.
  sqlite3_cli(dir.path() / "tolvi.db",
              "CREATE TABLE playlist_sections (playlist_id INTEGER, breath_cycle_preset_id INTEGER, rounds INTEGER "
              "NOT NULL DEFAULT 1, seq INTEGER NOT NULL, colour TEXT NOT NULL, PRIMARY KEY (playlist_id, seq));\n");
  auto connection = open_database(dir.path());
  ASSERT_TRUE(connection.has_value());
  auto playlists = playlist::init_playlist_tables(*connection);
  ASSERT_FALSE(playlists.has_value());
  EXPECT_THAT(playlists.error(), ::testing::StartsWith("Could not instantiate table: playlist_sections: the column "
                                                       "colour takes no NULL"));
}

TEST(RepositoryError, DisplayAndDebugTexts) {
  struct Case {
    RepositoryError error;
    std::string display;
    std::string debug;
  };
  // The display text of a storage error is the message only, while the debug text adds the numeric
  // code. Ids are signed and -1 is printed as it is.
  for (const auto& c : std::vector<Case>{
           {NotFound{7}, "Entity with id 7 not found", "NotFound(7)"},
           {NotFound{-1}, "Entity with id -1 not found", "NotFound(-1)"},
           {Readonly{2}, "Entity with id 2 is readonly", "Readonly(2)"},
           {StorageError{{1, "no such table: x"}}, "Storage error: no such table: x",
            R"(StorageError(Error { code: 1, message: "no such table: x" }))"},
       }) {
    EXPECT_EQ(to_string(c.error), c.display);
    // fmt formatting and to_string must give the same text, so either may be used in a message.
    EXPECT_EQ(fmt::format("{}", c.error), c.display);
    EXPECT_EQ(debug_string(c.error), c.debug);
  }
}

}  // namespace
}  // namespace tolvi::data
