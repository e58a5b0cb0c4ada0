/*
 * Drives `unpack_tarball`, `verify_unpacked`, `install_tree` and `remove_stale_scratch_folders`
 * with archives built in memory, then checks the returned error text and what is left on disk. The
 * `InstallTree` tests share a fixture that plants an old 1.3.2 installation alone in a temporary
 * folder, so that a stray scratch folder shows up in a plain listing. Package variants come from
 * `install_tree_entries` with an entry dropped, replaced or added, which leaves one reason for a
 * refusal. The tests of a full disk mount a small tmpfs and are skipped where that is not
 * permitted.
 */
#include "platform/updater/install.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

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

// Directory iteration has no defined order, so the names are sorted to let callers compare them
// with a literal list. Only the direct children are listed, hidden ones included.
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
  EXPECT_EQ(read_file(dir.path() / "bin/tolvi"), "#!/bin/sh\necho tolvi 1.4.0\n");
  // Only the owner's execute bit is masked out and compared, so the umask of the machine cannot
  // change the result.
  EXPECT_EQ(fs::status(dir.path() / "bin/tolvi").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  // A target with `..` in it is accepted here: seen from `lib/`, `../share/tolvi` climbs to the
  // root of the tree and no further.
  EXPECT_EQ(fs::read_symlink(dir.path() / "lib/tolvi"), "../share/tolvi");
  // The path passes two links: `lib/tolvi` leads to `share/tolvi`, and `current` in there leads to
  // `resources`, where tray.png is.
  EXPECT_TRUE(fs::exists(dir.path() / "lib/tolvi/current/tray.png")) << "links resolve inside the tree";
}

TEST(Unpack, EntriesThatWouldLeaveTheFolderAreRefused) {
  struct Case {
    std::string name;
    TarEntry entry;
    // Holds only what follows the common prefix "cannot unpack the package: ", which the loop puts
    // in front.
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
    // The target is a subfolder so that an entry such as `../escaped` would land in `outer`, where
    // the listing below sees it, and not somewhere in the shared temporary folder.
    fs::create_directories(outer.path() / "tree");
    // The harmless link `self` comes first in each archive because the case "link climbing after a
    // name" builds on it: `self` is the tree itself, so `self/..` is already its parent and
    // `self/../..` one folder higher still.
    auto unpacked = unpack_tarball(make_tarball({{"self", K::link, "."}, c.entry}), outer.path() / "tree");
    ASSERT_FALSE(unpacked.has_value());
    EXPECT_EQ(unpacked.error(), "cannot unpack the package: " + c.error);
    EXPECT_EQ(names_in(outer.path()), std::vector<std::string>{"tree"}) << "nothing lands beside the folder";
    // An absolute path would bypass `outer` altogether, so its destination needs a check of its
    // own.
    EXPECT_FALSE(fs::exists("/tmp/escaped"));
  }
  TempDir dir;
  EXPECT_EQ(unpack_tarball("not an archive", dir.path()).error(),
            "cannot unpack the package: not a .tar.gz archive: Unrecognized archive format");
}

// A file system of `bytes`, made and removed by the test: a disk that fills up. Needs root (the
// tests' containers run as root); elsewhere the test is skipped.
class SmallDisk {
 public:
  // A failed mount is recorded, not thrown, so that the test can skip itself and give the reason.
  // `errno` is turned into text at once, before another call can overwrite it.
  explicit SmallDisk(std::size_t bytes) {
    auto options = fmt::format("size={},mode=0755", bytes);
    if (::mount("tolvi-test", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
      mounted_ = true;
    else
      why_ = std::strerror(errno);
  }
  // A copy would unmount the same mount point a second time from its own destructor.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    // This runs before the member `dir_` is destroyed, so the folder is no longer a mount point by
    // then. `MNT_DETACH` takes the mount out of the tree even while a file on it is still open,
    // where a plain unmount would fail as busy.
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

// The bytes of `size` that compress to almost nothing: the huge entry of a hostile package.
std::string zeros(std::size_t size) { return std::string(size, '\0'); }

TEST(Unpack, AWriteTheDiskRefusesFailsTheUnpack) {
  SmallDisk disk(1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.why();
  auto entries = testing::install_tree_entries("1.4.0");
  // The ordinary entries, a little over 300,000 bytes, fit in the 1 MiB disk; this 4 MiB entry
  // cannot. It comes last, so the failure happens midway through an unpack that had been going
  // well.
  entries.push_back({"share/tolvi/huge.bin", K::file, zeros(4 * 1024 * 1024)});
  auto unpacked = unpack_tarball(make_tarball(entries), disk.path());
  ASSERT_FALSE(unpacked.has_value()) << "a write that did not happen is no success";
  EXPECT_EQ(unpacked.error(), "cannot unpack the package: Write failed: No space left on device");
}

TEST(Unpack, TheUnpackedTreeIsReadBackAgainstThePackage) {
  const auto archive = make_tarball(testing::install_tree_entries("1.4.0"));
  struct Case {
    std::string name;
    // Applied to a freshly unpacked tree, so the damage of one case never carries over to the
    // next.
    std::function<void(const fs::path&)> damage;
    std::string error;  // empty: the tree is whole
  };
  const auto large = "\"share/tolvi/resources/tray.png\"";
  for (const auto& c : std::vector<Case>{
           {"as unpacked", [](const fs::path&) {}, ""},
           // What a disk writer leaves when its writes fail: the right size, all NUL bytes.
           {"right size, NUL bytes",
            [](const fs::path& d) {
              auto file = d / "share/tolvi/resources/tray.png";
              auto size = fs::file_size(file);
              // Truncating to zero drops the content, and growing the file again fills it with NUL
              // bytes. The size ends up as before, so only a comparison of the bytes can notice.
              fs::resize_file(file, 0), fs::resize_file(file, size);
            },
            fmt::format("{} differs from the package's", large)},
           {"cut short", [](const fs::path& d) { fs::resize_file(d / "share/tolvi/resources/tray.png", 1000); },
            fmt::format("{} has 1000 bytes, not ", large)},
           {"one byte changed",
            [](const fs::path& d) {
              // Opening for both input and output keeps the existing content; output alone would
              // truncate the file and turn this into a test of its size.
              std::fstream f(d / "bin/tolvi", std::ios::in | std::ios::out | std::ios::binary);
              // Offset 3 is the `b` of `#!/bin/sh`, which becomes `#!/Xin/sh` at an unchanged
              // length.
              f.seekp(3), f.put('X');
            },
            "\"bin/tolvi\" differs from the package's"},
           {"a file missing", [](const fs::path& d) { fs::remove(d / ".tolvi-install"); },
            "\".tolvi-install\" cannot be read: No such file or directory"},
           {"a link retargeted",
            [](const fs::path& d) { fs::remove(d / "lib/tolvi"), fs::create_symlink("../share", d / "lib/tolvi"); },
            "the link \"lib/tolvi\" is not as packed"},
           {"a folder missing", [](const fs::path& d) { fs::remove_all(d / "bin"); }, "the folder \"bin/\" is missing"},
       }) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(unpack_tarball(archive, dir.path()).has_value());
    c.damage(dir.path());
    auto whole = verify_unpacked(archive, dir.path());
    if (c.error.empty()) {
      EXPECT_TRUE(whole.has_value()) << whole.error();
    } else {
      ASSERT_FALSE(whole.has_value());
      // Only the start is compared, because the "cut short" message goes on with the packed size,
      // which depends on the generated content of tray.png.
      EXPECT_TRUE(whole.error().starts_with("the package was not unpacked whole: " + c.error)) << whole.error();
    }
  }
}

struct InstallTree : ::testing::Test {
  TempDir place;
  fs::path installation = place.path() / "tolvi";
  InstallRequest request{.program = "tolvi", .version = *parse_semver("1.4.0"), .running = *parse_semver("1.3.2")};

  void SetUp() override { make_installation(installation); }

  // Static and given a path, so that a test can also plant the old installation on another file
  // system. Each `ofstream` is a temporary that closes at the end of its statement, so the files
  // are complete on return.
  static void make_installation(const fs::path& at) {
    fs::create_directories(at / "bin");
    std::ofstream(at / ".tolvi-install") << "1.3.2\n";
    std::ofstream(at / "bin/tolvi") << "old program";
    // No package contains this file, so its absence later proves that the folder was replaced and
    // not merely written over.
    std::ofstream(at / "old-only.txt") << "gone after the update";
  }

  // The release tree of 1.4.0 with one entry replaced (or added).
  static std::string package_with(TarEntry changed) {
    auto entries = testing::install_tree_entries("1.4.0");
    // The original entry has to go, or the archive would hold two entries for the same path. A
    // path that matches nothing is simply added. `changed` is moved from only after this search
    // has finished reading it.
    std::erase_if(entries, [&changed](const TarEntry& e) { return e.path == changed.path; });
    entries.push_back(std::move(changed));
    return make_tarball(entries);
  }

  void expect_untouched(const fs::path& at, const std::string& name) {
    EXPECT_EQ(read_file(at / "bin/tolvi"), "old program") << name;
    EXPECT_EQ(read_file(at / ".tolvi-install"), "1.3.2\n") << name;
    // Requires `tolvi` to be the only thing in the parent folder, so a test that puts other
    // entries there cannot use this helper.
    EXPECT_EQ(names_in(at.parent_path()), std::vector<std::string>{"tolvi"}) << name << ": no scratch folder stays";
  }
};

TEST_F(InstallTree, TheNewTreeTakesThePlaceOfTheOldOneAndNothingElseStays) {
  auto installed = install_tree(make_tarball(testing::install_tree_entries("1.4.0")), installation, request);
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_EQ(read_file(installation / "bin/tolvi"), "#!/bin/sh\necho tolvi 1.4.0\n");
  EXPECT_EQ(read_file(installation / ".tolvi-install"), "1.4.0\n");
  EXPECT_FALSE(fs::exists(installation / "old-only.txt"));
  EXPECT_EQ(names_in(place.path()), std::vector<std::string>{"tolvi"})
      << "the old tree and the scratch folder are gone";
}

TEST_F(InstallTree, AFailureLeavesTheInstallationAsItWas) {
  // Leaves out one entry by its exact path, so the package unpacks well but lacks a file that an
  // installation must have.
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
  // All cases run against the same installation. That works because each refusal must leave it
  // intact, which `expect_untouched` confirms before the next case begins.
  for (const auto& c : std::vector<Case>{
           {"no program", without("bin/tolvi"), "the package is not an installation of tolvi: it has no bin/tolvi"},
           {"no marker", without(".tolvi-install"),
            "the package is not an installation of tolvi: it has no .tolvi-install"},
           {"escaping entry", make_tarball(escaping),
            "cannot unpack the package: the path \"../tolvi-evil\" leaves the installation folder"},
           {"not an archive", "garbage",
            "cannot unpack the package: not a .tar.gz archive: Unrecognized archive format"},
       }) {
    auto installed = install_tree(c.archive, installation, request);
    ASSERT_FALSE(installed.has_value()) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    expect_untouched(installation, c.name);
  }
}

// The version travels in the signed archive, as its marker: an older package announced as a new
// release, or one that is not newer than the running program, is never installed.
TEST_F(InstallTree, APackageOfAnotherVersionThanAnnouncedIsRefused) {
  struct Case {
    std::string name, marker, announced, error;
  };
  // Two rules are tested. The marker must equal the announced version, and it must be newer than
  // the running 1.3.2. Marker 1.0.0 announced as 9.9.9 breaks both, and the mismatch is what gets
  // reported. In the cases 1.3.2 and 1.3.1 marker and announcement agree, so only the second rule
  // can refuse them.
  for (const auto& c : std::vector<Case>{
           {"older than announced", "1.0.0\n", "9.9.9", "the package holds version 1.0.0, not the announced 9.9.9"},
           {"newer than announced", "1.5.0\n", "1.4.0", "the package holds version 1.5.0, not the announced 1.4.0"},
           {"the running version", "1.3.2\n", "1.3.2",
            "the package holds version 1.3.2, which is not newer than the running 1.3.2"},
           {"older than the running", "1.3.1\n", "1.3.1",
            "the package holds version 1.3.1, which is not newer than the running 1.3.2"},
           {"no version", "latest\n", "1.4.0", "the package's .tolvi-install does not name a version: \"latest\""},
           {"NUL bytes", std::string(6, '\0'), "1.4.0",
            "the package's .tolvi-install does not name a version: \"\\0\\0\\0\\0\\0\\0\""},
       }) {
    auto changed = request;
    changed.version = *parse_semver(c.announced);
    // Only the marker changes; `bin/tolvi` still prints 1.4.0. With 1.3.2 announced that output
    // would be wrong too, yet the expected error is about the marker, so the marker has to be
    // judged before the program is run.
    auto installed = install_tree(package_with({".tolvi-install", K::file, c.marker}), installation, changed);
    ASSERT_FALSE(installed.has_value()) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    expect_untouched(installation, c.name);
  }
}

TEST_F(InstallTree, TheNewProgramMustStartFarEnoughToPrintItsVersion) {
  struct Case {
    std::string name;
    TarEntry program;
    std::string error;
  };
  // The cases separate a program that starts and ends badly, one that ends well but prints the
  // wrong version, and one the system will not execute at all. `$$` is the shell's own process id,
  // so the first script kills itself. The mode is spelled out because a `TarEntry` is 0644 by
  // default, which would make each case fail with "Permission denied".
  for (const auto& c : std::vector<Case>{
           {"crashes",
            {"bin/tolvi", K::file, "#!/bin/sh\nkill -SEGV $$\n", 0755},
            "the new program does not start: `--version` ended with signal: 11 (SIGSEGV)"},
           {"fails",
            {"bin/tolvi", K::file, "#!/bin/sh\nexit 3\n", 0755},
            "the new program does not start: `--version` ended with exit status: 3"},
           {"another version",
            {"bin/tolvi", K::file, "#!/bin/sh\necho tolvi 1.3.2\n", 0755},
            "the new program says \"tolvi 1.3.2\" for `--version`, not \"tolvi 1.4.0\""},
           {"not a program",
            {"bin/tolvi", K::file, std::string(64, '\0'), 0755},
            "the new program does not start: Exec format error (os error 8)"},
           {"not executable",
            {"bin/tolvi", K::file, "#!/bin/sh\necho tolvi 1.4.0\n", 0644},
            "the new program does not start: Permission denied (os error 13)"},
       }) {
    auto installed = install_tree(package_with(c.program), installation, request);
    ASSERT_FALSE(installed.has_value()) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    expect_untouched(installation, c.name);
  }

  // One that hangs is given up on: however loaded the machine, `sleep` outlasts the limit.
  auto quick = request;
  // Shortened from the request's default to keep the test quick; 200 ms against a sleep of 600
  // seconds leaves no doubt about which ends first.
  quick.start_timeout = std::chrono::milliseconds(200);
  // `exec` makes `sleep` take over the shell's process, so there is no separate child that could
  // outlive the shell.
  auto hangs =
      install_tree(package_with({"bin/tolvi", K::file, "#!/bin/sh\nexec sleep 600\n", 0755}), installation, quick);
  ASSERT_FALSE(hangs.has_value());
  EXPECT_EQ(hangs.error(), "the new program printed no version within 200 ms");
  expect_untouched(installation, "hangs");
}

// A nearly full disk: the new tree does not fit beside the old one, whether it is a little too
// large or holds one huge entry, and the installation stays as it was.
TEST_F(InstallTree, APackageThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
  SmallDisk disk(2 * 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.why();
  // The installation lives on the small disk itself, since the free space that counts is that of
  // the folder holding it.
  auto on_disk = disk.path() / "tolvi";
  make_installation(on_disk);
  std::string incompressible;
  // A multiplicative generator with a fixed start, so the bytes are the same in each run. The
  // unsigned arithmetic wraps at 32 bits by definition, and the top byte is taken because the low
  // bits of such a generator repeat quickly. The first values are 1 and 1103527590, which give the
  // bytes 0 and 65. The result, 2,500,000 bytes, exceeds the disk's 2,097,152.
  for (std::uint32_t x = 1; incompressible.size() < 2'500'000; x = x * 1103515245u + 12345u)
    incompressible += static_cast<char>(x >> 24);
  struct Case {
    std::string name, archive;
  };
  // The two cases differ in the size of the archive. The noise hardly compresses, while 64 MiB of
  // zeros shrink to a tiny package, so the need for space has to be judged by the unpacked size.
  for (const auto& c : std::vector<Case>{
           {"a little too large", package_with({"share/tolvi/resources/data.bin", K::file, incompressible})},
           {"one huge entry", package_with({"share/tolvi/resources/zeros.bin", K::file, zeros(64 * 1024 * 1024)})},
       }) {
    auto installed = install_tree(c.archive, on_disk, request);
    ASSERT_FALSE(installed.has_value()) << c.name;
    // The message goes on with amounts that depend on the tree and the disk, so only its fixed
    // beginning is compared.
    EXPECT_TRUE(installed.error().starts_with("cannot update " + on_disk.string() + ": not enough free space in " +
                                              disk.path().string() + " for the new version: it needs "))
        << installed.error();
    expect_untouched(on_disk, c.name);
  }
  // The same tree without the extra fits and goes in.
  auto fits = install_tree(make_tarball(testing::install_tree_entries("1.4.0")), on_disk, request);
  ASSERT_TRUE(fits.has_value()) << fits.error();
  EXPECT_EQ(read_file(on_disk / ".tolvi-install"), "1.4.0\n");
}

TEST_F(InstallTree, StaleScratchFoldersAreRemovedButNotOneInUse) {
  auto make = [this](const std::string& name) {
    fs::create_directories(place.path() / name / "bin");
    std::ofstream(place.path() / name / "bin/tolvi") << "half written";
    return place.path() / name;
  };
  // These two match the program's name and nobody holds them, so they are the only folders that
  // should disappear.
  make(".tolvi.update-Ab12Cd");
  make(".tolvi.update-Zz99Yy");
  auto in_use = make(".tolvi.update-InUse1");
  // The same suffix under another program's name, which must not be touched.
  make(".other.update-Ab12Cd");
  TempDir elsewhere;
  std::ofstream(elsewhere.path() / "keep") << "not ours";
  // The name matches the pattern but it is a link, so removing through it would delete files
  // outside `place`.
  fs::create_directory_symlink(elsewhere.path(), place.path() / ".tolvi.update-Link00");
  // A `flock` lock belongs to the open file description, not to the process. The cleanup opens the
  // folder anew and so meets a conflict even though it runs in this same process.
  int lock = ::open(in_use.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  // Must run before the descriptor is closed, as closing it releases the lock and the folder would
  // then count as stale.
  remove_stale_scratch_folders(installation);
  ::close(lock);
  EXPECT_EQ(names_in(place.path()), (std::vector<std::string>{".other.update-Ab12Cd", ".tolvi.update-InUse1",
                                                              ".tolvi.update-Link00", "tolvi"}));
  EXPECT_TRUE(fs::exists(elsewhere.path() / "keep")) << "a link is never followed";
  EXPECT_EQ(read_file(installation / "bin/tolvi"), "old program");
}

TEST_F(InstallTree, OnlyASelfContainedInstallationIsReplaced) {
  // Without the marker the folder could be anything, for instance one managed by other means, so
  // even a good package must be refused.
  fs::remove(installation / ".tolvi-install");
  auto installed = install_tree(make_tarball(testing::install_tree_entries("1.4.0")), installation, request);
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), "cannot update " + installation.string() +
                                   ": it is not a self-contained installation (.tolvi-install is missing)");
  EXPECT_EQ(read_file(installation / "bin/tolvi"), "old program");

  // The archive is empty and would be an error as well. That the missing folder is reported shows
  // that the installation is checked before the package is read.
  auto missing = install_tree("", place.path() / "nowhere", request);
  EXPECT_EQ(missing.error(), "cannot update " + (place.path() / "nowhere").string() + ": No such file or directory");
}

}  // namespace
}  // namespace tolvi::updater
