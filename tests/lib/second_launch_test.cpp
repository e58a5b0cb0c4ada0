#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/os/deep_links.hpp"
#include "program.hpp"

namespace tolvi::lib {
namespace {

using namespace std::chrono_literals;
using testing::Program;

const std::string no_tray_warning =
    "no tray host on the desktop: the tray icon is not shown; launch the program again to open its settings";

// A desktop without a tray (GNOME without its extension) leaves the program's icon unseen: a
// launch from the desktop's menu is then the only way to the settings.
struct SecondLaunch : ::testing::Test {
  Program p;

  void start(bool tray_host) {
    p.write_settings(R"({"completed_onboarding":true})");
    p.harness().backend().set_tray_host(tray_host);
    p.app().add_plugin(std::make_unique<os::DeepLinkPlugin>(
        shell::Json::parse(R"({"desktop":{"schemes":["tolviapp-io"]}})"), std::vector<std::string>{}));
    ASSERT_TRUE(p.start().has_value());
    p.harness().advance(0ms);
  }
  bool settings_shown() { return p.harness().backend().window("settings")->visible; }
  void launch(const std::vector<std::string>& args) {
    on_second_launch(p.app(), args);
    p.harness().advance(0ms);
  }
};

TEST_F(SecondLaunch, WithoutATrayHostStartUpWarnsAndAPlainLaunchOpensTheSettings) {
  start(/*tray_host=*/false);
  const auto tray_lines = p.logs().texts("tolvi_lib::tray");
  EXPECT_THAT(tray_lines, ::testing::Contains(no_tray_warning));
  EXPECT_FALSE(settings_shown());

  launch({});
  EXPECT_TRUE(settings_shown());
  EXPECT_TRUE(p.harness().backend().window("settings")->focused);

  // Closed again, it comes back for a launch with other arguments than a link.
  EXPECT_TRUE(p.page("settings").invoke("plugin:window|close").ok);
  launch({"--some-flag"});
  EXPECT_TRUE(settings_shown());
}

TEST_F(SecondLaunch, ALinkIsActedOnWithoutOpeningTheSettings) {
  start(/*tray_host=*/false);
  launch({"tolviapp-io://start-breathing"});
  EXPECT_FALSE(settings_shown());
  EXPECT_TRUE(p.logs().contains(R"(deep link received urls=["tolviapp-io://start-breathing"])"));
}

TEST_F(SecondLaunch, WithATrayHostAPlainLaunchDoesNothing) {
  start(/*tray_host=*/true);
  EXPECT_FALSE(p.logs().contains(no_tray_warning));
  launch({});
  EXPECT_FALSE(settings_shown());
  // A tray that goes away later (the panel quit): the next launch opens the settings.
  p.harness().backend().set_tray_host(false);
  launch({});
  EXPECT_TRUE(settings_shown());
}

}  // namespace
}  // namespace tolvi::lib
