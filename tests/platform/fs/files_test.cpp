/*
 * Checks reading of whole files and atomic replacement on a real file system, each test in a
 * temporary folder of its own. Failures are compared by their message, which for system errors is
 * the text of the errno value. The cases cover what a plain open or rename gets wrong: a FIFO that
 * blocks, a file that reports size 0, and symbolic links that a rename would overwrite.
 */
#include "platform/fs/files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "tests/support/temp_dir.hpp"

namespace tolvi::fs {
namespace {

namespace stdfs = std::filesystem;
using tolvi::testing::TempDir;

// A failed read becomes visible text, so a comparison shows it in the failure message.
std::string contents(const stdfs::path& path) { return read_text(path).value_or("(unreadable)"); }

TEST(Files, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  TempDir dir;
  const auto fifo = dir.path() / "settings.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so the read runs on another
  // thread and is given ten seconds. The future's destructor waits for that thread, which is why a
  // stuck read must be released before the test can fail.
  auto reading = std::async(std::launch::async, [&] { return read_text(fifo); });
  if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Let the stuck read end before failing, so the test does not hang with it.
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    FAIL() << "reading a FIFO waited for a writer";
  }
  auto read = reading.get();
  // Fatal, because error() may be asked for only when there is no value.
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "not a regular file");

  EXPECT_EQ(read_text(dir.path()).error(), "Is a directory");
  EXPECT_EQ(read_text(dir.path() / "missing").error(), "No such file or directory");
}

TEST(Files, ReadsWholeFilesAndFilesWhoseSizeIsNotKnownAhead) {
  TempDir dir;
  const std::string text(100'000, 'x');
  ASSERT_TRUE(write_atomically(dir.path() / "big", text).has_value());
  EXPECT_EQ(contents(dir.path() / "big"), text);
  // /proc reports a size of 0 for files that are not empty.
  EXPECT_FALSE(contents("/proc/self/cmdline").empty());
}

TEST(Files, AnAtomicWriteGoesThroughSymbolicLinksAndKeepsThem) {
  TempDir dir;
  stdfs::create_directories(dir.path() / "dotfiles" / "app");
  const auto target = dir.path() / "dotfiles" / "app" / "settings.json";
  ASSERT_TRUE(write_atomically(target, "old").has_value());
  ::chmod(target.c_str(), 0640);
  const auto data = dir.path() / "data";
  stdfs::create_directories(data);
  // A relative link to a link: the chain is followed to its end.
  stdfs::create_symlink("../dotfiles/app/settings.json", dir.path() / "dotfiles" / "current");
  // Each relative link is resolved from the folder that holds it: data/settings.json leads to
  // dotfiles/current, and from there to dotfiles/app/settings.json. Resolving from the working
  // directory would miss the file.
  stdfs::create_symlink("../dotfiles/current", data / "settings.json");

  ASSERT_TRUE(write_atomically(data / "settings.json", "new").has_value());
  EXPECT_TRUE(stdfs::is_symlink(data / "settings.json")) << "the user's link is kept";
  EXPECT_TRUE(stdfs::is_symlink(dir.path() / "dotfiles" / "current"));
  EXPECT_EQ(contents(target), "new");
  // The new contents must keep the 0640 set above: read and write for the owner, read for the
  // group, nothing for others.
  EXPECT_EQ(stdfs::status(target).permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
  std::size_t beside_data = 0;
  // Adds one for each entry that is not the link itself, so a leftover temporary file in the
  // link's folder would be counted.
  for (const auto& entry : stdfs::directory_iterator(data)) beside_data += entry.path().filename() != "settings.json";
  EXPECT_EQ(beside_data, 0u) << "nothing is left beside the link";

  // A dangling link is written through too: the file is made where it points.
  stdfs::create_symlink("elsewhere.json", data / "position.json");
  // The target does not exist yet, so resolving the link must not require it to. The new file
  // appears beside the link, because the link's text is relative to that folder.
  ASSERT_TRUE(write_atomically(data / "position.json", "{}").has_value());
  EXPECT_TRUE(stdfs::is_symlink(data / "position.json"));
  EXPECT_EQ(contents(data / "elsewhere.json"), "{}");

  // A link to itself has no end to follow, so the write must give up with an error instead of
  // resolving for ever.
  stdfs::create_symlink("loop", data / "loop");
  EXPECT_EQ(write_atomically(data / "loop", "x").error(), "Too many levels of symbolic links");
}

}  // namespace
}  // namespace tolvi::fs
