/*
 * Checks the desktop entry that starts the program at log-in, first through XdgAutostart itself
 * and then through AutostartPlugin in a headless shell, where pages of the program find it as
 * shell::LaunchAtLogin. The entry's folder comes from XDG_CONFIG_HOME or, failing that, from HOME,
 * so tests that write an entry point XDG_CONFIG_HOME at a temporary folder first. The text is
 * compared exactly because other programs read it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/os/autostart.hpp"
#include "platform/os/plugins.hpp"
#include "platform/shell/headless/headless.hpp"
#include "tests/support/read_file.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace tolvi::os {
namespace {

using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;

constexpr std::string_view identifier = "io.tolviapp.breathe.app";

TEST(Autostart, EnableWritesTheEntryAndDisableRemovesIt) {
  TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
  XdgAutostart autostart(std::string(identifier), "Tolvi", "/usr/bin/tolvi");
  const auto entry = config.path() / "autostart" / "io.tolviapp.breathe.app.desktop";

  EXPECT_EQ(autostart.is_enabled(), false);
  // Nothing has made the autostart subfolder yet, so enable() has to create it along with the
  // entry.
  ASSERT_TRUE(autostart.enable().has_value());
  EXPECT_EQ(read_file(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Tolvi\n"
            "Comment=Tolvi startup script\n"
            "Exec=/usr/bin/tolvi\n"
            "StartupNotify=false\n"
            "Terminal=false\n");
  EXPECT_EQ(autostart.is_enabled(), true);
  ASSERT_TRUE(autostart.enable().has_value()) << "enabling twice replaces the entry";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1) << "no temporary file left";

  ASSERT_TRUE(autostart.disable().has_value());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(autostart.is_enabled(), false);
  EXPECT_TRUE(autostart.disable().has_value()) << "disabling a missing entry is no failure";
}

TEST(Autostart, FallsBackToTheHomeConfigFolder) {
  TempDir home;
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv home_env("HOME", home.path().string());
  XdgAutostart autostart(std::string(identifier), "Tolvi", "/usr/bin/tolvi");
  EXPECT_EQ(autostart.entry_path(), home.path() / ".config/autostart/io.tolviapp.breathe.app.desktop");
  // Overrides the same variable a second time. Locals are destroyed in reverse order, so this one
  // puts back the unset state before xdg puts back the original value.
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(autostart.entry_path(), home.path() / ".config/autostart/io.tolviapp.breathe.app.desktop")
      << "a relative XDG value does not count";
}

TEST(Autostart, QuotesExecutablePathsTheEntryFormatCannotHoldPlainly) {
  struct Case {
    std::string path;
    std::string exec;
  };
  // The third path passes through two rounds of escaping. Inside the quotes a quote, dollar,
  // backtick or backslash gets a backslash, then the file format doubles every backslash: a quote
  // ends as two backslashes and a quote, a single backslash ends as four. A percent sign is
  // doubled because it would start a field code.
  for (const auto& c : std::vector<Case>{
           {"/usr/bin/tolvi", "Exec=/usr/bin/tolvi"},
           {"/opt/My App/tolvi", "Exec=\"/opt/My App/tolvi\""},
           {"/opt/a\"b$c\\d%e`f/tolvi", "Exec=\"/opt/a\\\\\"b\\\\$c\\\\\\\\d%%e\\\\`f/tolvi\""},
       }) {
    XdgAutostart autostart(std::string(identifier), "Tolvi", c.path);
    auto text = autostart.entry_text();
    ASSERT_TRUE(text.has_value()) << c.path;
    // The newlines on both sides make this match the whole line, so stray text after the path
    // fails too.
    EXPECT_NE(text->find("\n" + c.exec + "\n"), std::string::npos) << *text;
  }
  // A line break would end the Exec line early, and the rest of the path would be read as a line
  // of its own.
  XdgAutostart broken(std::string(identifier), "Tolvi", "/opt/two\nlines/tolvi");
  EXPECT_FALSE(broken.entry_text().has_value());
  EXPECT_FALSE(broken.enable().has_value());
}

TEST(Autostart, EntriesPassTheDesktopFileValidator) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) GTEST_SKIP() << "no desktop-file-validate";
  TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
  XdgAutostart autostart(std::string(identifier), "Tolvi", "/opt/My \"App\"/tolvi");
  ASSERT_TRUE(autostart.enable().has_value());
  // Single quotes keep the shell from splitting or expanding the path.
  auto command = "desktop-file-validate '" + autostart.entry_path()->string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// The full program is started by its launcher, whose name is what people, desktop entries and older
// login entries start; anything else (a test build) starts itself.
TEST(Autostart, TheLoginEntryOfTheProgramALauncherStartsNamesTheLauncher) {
  // The running test binary stands in for the installed program, as its real name and folder are
  // what the launcher rule is compared with.
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  struct Case {
    std::string name;
    std::optional<AutostartPlugin::Launcher> launcher;
    std::filesystem::path started;
  };
  // Only when the launcher's program name equals the running file's name does the entry name the
  // launcher, looked for in the same folder. With tolvi-app, or no launcher given, the entry names
  // the running file.
  for (const auto& c : std::vector<Case>{
           {"started by its launcher", AutostartPlugin::Launcher{self.filename(), "tolvi"},
            self.parent_path() / "tolvi"},
           {"another program", AutostartPlugin::Launcher{"tolvi-app", "tolvi"}, self},
           {"no launcher", std::nullopt, self},
       }) {
    // A fresh folder per case, so the entry read below can only come from this case.
    TempDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
    shell::headless::Harness h(shell::Context{.product_name = "Tolvi", .identifier = std::string(identifier)});
    h.app().add_plugin(std::make_unique<AutostartPlugin>(c.launcher));
    ASSERT_TRUE(h.start().has_value()) << c.name;
    ASSERT_TRUE(h.app().state().get<shell::LaunchAtLogin>().enable().has_value()) << c.name;
    EXPECT_NE(read_file(config.path() / "autostart" / "io.tolviapp.breathe.app.desktop")
                  .find("\nExec=" + c.started.string() + "\n"),
              std::string::npos)
        << c.name;
  }
}

}  // namespace
}  // namespace tolvi::os
