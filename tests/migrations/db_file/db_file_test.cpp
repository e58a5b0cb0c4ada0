/*
 * Tests the move of a database from its old file name to the new one, along with the side files
 * SQLite keeps next to it. The files hold plain words, since the content just has to show which
 * file ended up where. The returned path is the database to open: the new name after a move, the
 * old name when a rename fails. A failure must leave the whole set under the old name, because a
 * database and its write-ahead log belong together.
 */
#include "migrations/db_file/db_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "data/support/data_fixture.hpp"
#include "platform/log/capture.hpp"
#include "tests/support/read_file.hpp"

namespace tolvi::migrations {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using tolvi::testing::read_file;

constexpr std::string_view target = "tolvi_lib::migrations::db_file";

// Replaces earlier content. The temporary stream is closed at the end of the statement, so the
// text is on disk before migrate() looks.
void write(const fs::path& path, const std::string& content) { std::ofstream(path) << content; }

struct Migration : ::testing::Test {
  // Declared ahead of the two paths, which are built from it in declaration order.
  data::testing::TempDir dir;
  log::Capture logs;
  fs::path old_path = dir.path() / "breathing_patterns.db";
  fs::path new_path = dir.path() / "tolvi.db";

  // The suffix is joined to the text of the path, giving breathing_patterns.db-wal; the path
  // operator / would name something inside a directory.
  fs::path old_side(std::string_view suffix) const { return fs::path(old_path.string() + std::string(suffix)); }
  fs::path new_side(std::string_view suffix) const { return fs::path(new_path.string() + std::string(suffix)); }
  fs::path migrate() { return migrate_db_file(dir.path(), new_path); }
};

TEST_F(Migration, MovesTheOldFileAndOnlyTheSideFilesThatExist) {
  write(old_path, "old main");
  write(old_side("-wal"), "old wal");

  EXPECT_EQ(migrate(), new_path);

  EXPECT_EQ(read_file(new_path), "old main");
  EXPECT_EQ(read_file(new_side("-wal")), "old wal");
  EXPECT_FALSE(fs::exists(old_path));
  EXPECT_FALSE(fs::exists(old_side("-wal")));
  EXPECT_FALSE(fs::exists(new_side("-journal")));
  EXPECT_FALSE(fs::exists(new_side("-shm")));
  // One record covers the whole move and names the main file; the side file moved with it gets
  // none.
  EXPECT_THAT(logs.records(), ElementsAre(log::Record{log::Level::info, std::string(target),
                                                      "migrated " + old_path.string() + " -> " + new_path.string()}));
}

TEST_F(Migration, LeavesEverythingAloneWhenTheCurrentFileExists) {
  write(old_path, "old main");
  write(new_path, "current");

  migrate();

  EXPECT_EQ(read_file(new_path), "current");
  EXPECT_EQ(read_file(old_path), "old main");
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(Migration, DoesNothingWithoutAnOldFile) {
  // The main file is what calls for a migration, so a side file without it stays where it is.
  write(old_side("-wal"), "a side file alone");
  migrate();
  EXPECT_FALSE(fs::exists(new_path));
  EXPECT_FALSE(fs::exists(new_side("-wal")));
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(Migration, AnOldSideFileReplacesALeftoverOfTheNewName) {
  write(old_path, "old main");
  write(old_side("-wal"), "old wal");
  // Left in place, this log would lie beside a database it was not written for.
  write(new_side("-wal"), "stale wal");

  migrate();

  EXPECT_EQ(read_file(new_side("-wal")), "old wal");
}

TEST_F(Migration, ASideFileThatCannotMoveKeepsTheWholeDatabaseWhereItIs) {
  write(old_path, "old main");
  write(old_side("-journal"), "old journal");
  write(old_side("-wal"), "old wal");
  write(old_side("-shm"), "old shm");
  // A directory with something in it cannot be replaced by a file, not even by root.
  fs::create_directories(new_side("-shm") / "occupied");

  EXPECT_EQ(migrate(), old_path) << "the old database is opened where it is";

  // The side file fails while the main file is still under its old name, so no half-moved database
  // appears under the new one.
  EXPECT_FALSE(fs::exists(new_path));
  EXPECT_EQ(read_file(old_path), "old main");
  EXPECT_EQ(read_file(old_side("-journal")), "old journal") << "side files already moved go back";
  EXPECT_EQ(read_file(old_side("-wal")), "old wal");
  EXPECT_EQ(read_file(old_side("-shm")), "old shm");
  EXPECT_FALSE(fs::exists(new_side("-journal")));
  EXPECT_FALSE(fs::exists(new_side("-wal")));
  auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::error);
  EXPECT_EQ(records[0].target, target);
  // The text after the colon is the system's message, so just the part naming the file that failed
  // is compared.
  EXPECT_THAT(records[0].text, ::testing::StartsWith("failed to migrate " + old_side("-shm").string() + ": "));
}

TEST_F(Migration, AMainFileThatCannotMoveIsOpenedWhereItIsWithItsSideFiles) {
  write(old_path, "old main");
  write(old_side("-wal"), "old wal");
  // Stands in for the rename step: it refuses the main file and really renames the others, a
  // failure that is hard to bring about with real files.
  const auto refuse_main = [this](const fs::path& from, const fs::path& to) {
    if (from == old_path) return std::make_error_code(std::errc::device_or_resource_busy);
    return rename_replacing(from, to);
  };

  EXPECT_EQ(migrate_db_file(dir.path(), new_path, refuse_main), old_path);

  EXPECT_FALSE(fs::exists(new_path));
  EXPECT_FALSE(fs::exists(new_side("-wal")));
  EXPECT_EQ(read_file(old_side("-wal")), "old wal") << "the write-ahead log stays with its database";
  // The expected text is built from the same error code, so it does not depend on how the platform
  // words it.
  EXPECT_THAT(logs.records(),
              ElementsAre(log::Record{log::Level::error, std::string(target),
                                      "failed to migrate " + old_path.string() + ": " +
                                          std::make_error_code(std::errc::device_or_resource_busy).message()}));
}

}  // namespace
}  // namespace tolvi::migrations
