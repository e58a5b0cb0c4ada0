#include "platform/updater/install.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/platform/updater/support/fixtures.hpp"
#include "tests/support/read_file.hpp"

namespace tolvi::updater {
namespace {

namespace fs = std::filesystem;
using testing::make_tarball;
using testing::read_file;
using testing::TarEntry;
using testing::TempDir;
using K = TarEntry::Kind;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::ranges::sort(out);
  return out;
}

TEST(Unpack, FilesFoldersAndLinksThatStayInsideLandInTheFolder) {
  TempDir dir;
  auto archive = make_tarball(testing::install_tree_entries("1.4.0"));
  ASSERT_TRUE(unpack_tarball(archive, dir.path()).has_value());
  EXPECT_EQ(read_file(dir.path() / "bin/tolvi"), "#!/bin/sh\necho 1.4.0\n");
  EXPECT_EQ(fs::status(dir.path() / "bin/tolvi").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(fs::read_symlink(dir.path() / "lib/tolvi"), "../share/tolvi");
  EXPECT_TRUE(fs::exists(dir.path() / "lib/tolvi/current/tray.png")) << "links resolve inside the tree";
}

TEST(Unpack, EntriesThatWouldLeaveTheFolderAreRefused) {
  struct Case {
    std::string name;
    TarEntry entry;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"climbing path", {"../escaped", K::file, "x"}, "the path \"../escaped\" leaves the installation folder"},
      {"climbing inside a path",
       {"bin/../../escaped", K::file, "x"},
       "the path \"bin/../../escaped\" leaves the installation folder"},
      {"absolute path", {"/tmp/escaped", K::file, "x"}, "the path \"/tmp/escaped\" leaves the installation folder"},
      {"absolute link", {"etc", K::link, "/etc"}, "the link \"etc\" points outside the installation folder"},
      {"climbing link",
       {"bin/up", K::link, "../../outside"},
       "the link \"bin/up\" points outside the installation folder"},
      {"link climbing after a name",
       {"through", K::link, "self/../.."},
       "the link \"through\" points outside the installation folder"},
      {"hard link", {"passwd", K::hard_link, "/etc/passwd"}, "\"passwd\" is a hard link"},
      {"special file", {"pipe", K::fifo}, "\"pipe\" is not a file, a folder or a link"},
      // A control byte and a lead byte cut short: fmt's own quoting aborted on this name.
      {"name that is not UTF-8",
       {"a/s\x15\xff\xf2", K::fifo},
       "\"a/s\\u{15}\xEF\xBF\xBD\xEF\xBF\xBD\" is not a file, a folder or a link"},
      {"climbing name that is not UTF-8",
       {"../\xf2", K::file, "x"},
       "the path \"../\xEF\xBF\xBD\" leaves the installation folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir outer;
    fs::create_directories(outer.path() / "tree");
    auto unpacked = unpack_tarball(make_tarball({{"self", K::link, "."}, c.entry}), outer.path() / "tree");
    ASSERT_FALSE(unpacked.has_value());
    EXPECT_EQ(unpacked.error(), "cannot unpack the package: " + c.error);
    EXPECT_EQ(names_in(outer.path()), std::vector<std::string>{"tree"}) << "nothing lands beside the folder";
    EXPECT_FALSE(fs::exists("/tmp/escaped"));
  }
  TempDir dir;
  EXPECT_EQ(unpack_tarball("not an archive", dir.path()).error(),
            "cannot unpack the package: not a .tar.gz archive: Unrecognized archive format");
}

struct InstallTree : ::testing::Test {
  TempDir place;
  fs::path installation = place.path() / "tolvi";

  void SetUp() override {
    fs::create_directories(installation / "bin");
    std::ofstream(installation / ".tolvi-install") << "1.3.2\n";
    std::ofstream(installation / "bin/tolvi") << "old program";
    std::ofstream(installation / "old-only.txt") << "gone after the update";
  }
};

TEST_F(InstallTree, TheNewTreeTakesThePlaceOfTheOldOneAndNothingElseStays) {
  auto installed = install_tree(make_tarball(testing::install_tree_entries("1.4.0")), installation, "tolvi");
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(read_file(installation / "bin/tolvi"), "#!/bin/sh\necho 1.4.0\n");
  EXPECT_EQ(read_file(installation / ".tolvi-install"), "1.4.0\n");
  EXPECT_FALSE(fs::exists(installation / "old-only.txt"));
  EXPECT_EQ(names_in(place.path()), std::vector<std::string>{"tolvi"})
      << "the old tree and the scratch folder are gone";
}

TEST_F(InstallTree, AFailureLeavesTheInstallationAsItWas) {
  auto without = [](std::string_view path) {
    auto entries = testing::install_tree_entries("1.4.0");
    std::erase_if(entries, [path](const TarEntry& e) { return e.path == path; });
    return make_tarball(entries);
  };
  auto escaping = testing::install_tree_entries("1.4.0");
  escaping.push_back({"../tolvi-evil", K::file, "x"});
  struct Case {
    std::string name, archive, error;
  };
  for (const auto& c : std::vector<Case>{
           {"no program", without("bin/tolvi"), "the package is not an installation of tolvi: it has no bin/tolvi"},
           {"no marker", without(".tolvi-install"),
            "the package is not an installation of tolvi: it has no .tolvi-install"},
           {"escaping entry", make_tarball(escaping),
            "cannot unpack the package: the path \"../tolvi-evil\" leaves the installation folder"},
           {"not an archive", "garbage",
            "cannot unpack the package: not a .tar.gz archive: Unrecognized archive format"},
       }) {
    auto installed = install_tree(c.archive, installation, "tolvi");
    ASSERT_FALSE(installed.has_value()) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    EXPECT_EQ(read_file(installation / "bin/tolvi"), "old program") << c.name;
    EXPECT_EQ(names_in(place.path()), std::vector<std::string>{"tolvi"}) << c.name;
  }
}

TEST_F(InstallTree, OnlyASelfContainedInstallationIsReplaced) {
  fs::remove(installation / ".tolvi-install");
  auto installed = install_tree(make_tarball(testing::install_tree_entries("1.4.0")), installation, "tolvi");
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), "cannot update " + installation.string() +
                                   ": it is not a self-contained installation (.tolvi-install is missing)");
  EXPECT_EQ(read_file(installation / "bin/tolvi"), "old program");

  auto missing = install_tree("", place.path() / "nowhere", "tolvi");
  EXPECT_EQ(missing.error(), "cannot update " + (place.path() / "nowhere").string() + ": No such file or directory");
}

}  // namespace
}  // namespace tolvi::updater
