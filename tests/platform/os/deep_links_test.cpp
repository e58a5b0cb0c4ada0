/*
 * Follows deep links from settings to the program: deep_link_schemes reads which schemes count,
 * links_in picks the matching arguments, and DeepLinkPlugin delivers them as deep_link_event. The
 * Service fixture runs the plugin in a headless shell and keeps every payload it hears as JSON
 * text, one array for each delivery. Links that arrive before a listener exists are held back, and
 * settle() runs the step that then delivers them.
 */
#include "platform/os/deep_links.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/shell/headless/headless.hpp"

namespace tolvi::os {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const shell::Json program_settings = shell::Json::parse(R"({"desktop":{"schemes":["tolviapp-io"]}})");

TEST(DeepLinkSettings, ReadTheDesktopSchemesOnly) {
  EXPECT_EQ(deep_link_schemes(program_settings), std::vector<std::string>{"tolviapp-io"});
  // Schemes come back in lower case, and the mobile part is not looked at, whatever its shape.
  EXPECT_EQ(deep_link_schemes(shell::Json::parse(R"({"desktop":{"schemes":["A-Scheme","b"]},"mobile":[]})")),
            (std::vector<std::string>{"a-scheme", "b"}));
  // Refused in turn: no object, no desktop part, a desktop part that is an array, a bare string
  // for the list, and a list item that is no string.
  for (const char* refused : {R"(null)", R"({})", R"({"desktop":[]})", R"({"desktop":{"schemes":"tolviapp-io"}})",
                              R"({"desktop":{"schemes":[1]}})"}) {
    EXPECT_FALSE(deep_link_schemes(shell::Json::parse(refused)).has_value()) << refused;
  }
}

TEST(DeepLinkSettings, ArgumentsOfTheSchemesAreLinksReadableOrNot) {
  const std::vector<std::string> args = {"--minimized",
                                         "tolviapp-io://start-breathing?pattern=%7B%7D",
                                         "https://example.org/",
                                         "TOLVIAPP-IO://start-breathing",
                                         "tolviapp-io:start-breathing",
                                         "tolviapp-io://start breathing",
                                         "/home/user/tolviapp-io://x"};
  // What counts is the scheme and its colon at the very start, in either case; the slashes are not
  // needed. Links keep their spelling, and the one with a space passes because judging a link is
  // left to its receiver.
  EXPECT_THAT(links_in(args, {"tolviapp-io"}),
              ElementsAre("tolviapp-io://start-breathing?pattern=%7B%7D", "TOLVIAPP-IO://start-breathing",
                          "tolviapp-io:start-breathing", "tolviapp-io://start breathing"));
}

struct Service : ::testing::Test {
  Service() {
    shell::Context context{.product_name = "Tolvi", .version = "1.3.2", .identifier = "io.tolviapp.breathe.app"};
    h.emplace(std::move(context));
  }
  void start(std::vector<std::string> args, shell::Json settings = program_settings) {
    h->app().add_plugin(std::make_unique<DeepLinkPlugin>(std::move(settings), std::move(args)));
    // The result is kept, not asserted, so that a test can also expect the start to fail.
    started = h->start();
  }
  // Kept apart from start() so that a test decides how long links have to wait.
  void listen() {
    h->app().events().listen(std::string(deep_link_event),
                             [this](const shell::Event& e) { heard.push_back(e.payload.dump()); });
  }

  std::optional<shell::headless::Harness> h;
  shell::Result<> started;
  std::vector<std::string> heard;
};

TEST_F(Service, StartUpLinksWaitForTheProgramsListener) {
  start({"tolviapp-io://start-breathing", "--flag"});
  ASSERT_TRUE(started.has_value()) << started.error().message;
  // Two links of one launch stay together in one event, while the launch after it holds no link
  // and must cause none; the count of 3 at the end depends on that.
  receive_deep_links(h->app(), {"tolviapp-io://second", "tolviapp-io://third"});
  receive_deep_links(h->app(), {"--nothing-here"});
  h->settle();
  EXPECT_THAT(heard, IsEmpty());

  listen();
  EXPECT_THAT(heard, IsEmpty()) << "delivered after the step that registers the listener";
  h->settle();
  EXPECT_THAT(heard,
              ElementsAre(R"(["tolviapp-io://start-breathing"])", R"(["tolviapp-io://second","tolviapp-io://third"])"));

  receive_deep_links(h->app(), {"tolviapp-io://later"});
  EXPECT_THAT(heard.back(), R"(["tolviapp-io://later"])") << "once listened, at once";
  EXPECT_EQ(heard.size(), 3u);
}

TEST_F(Service, SettingsOfAnotherShapeStopTheShellBuild) {
  // The list sits at the top level instead of under desktop. The error surfaces from start(), not
  // from adding the plugin.
  start({}, shell::Json::parse(R"({"schemes":["tolviapp-io"]})"));
  ASSERT_FALSE(started.has_value());
  EXPECT_THAT(started.error().message, ::testing::StartsWith("deep-link: expected settings of the form"));
}

}  // namespace
}  // namespace tolvi::os
