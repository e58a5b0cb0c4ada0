/*
 * Checks which links may leave the program for the desktop. A plugin scope goes through url_scope,
 * which keeps its URL patterns, and Opener matches a link against them before it calls the launch
 * function. The first test replaces that function with a recorder, and the last one takes the
 * whole path from a page's command to the refusal.
 */
#include <gtest/gtest.h>

#include "context/permissions.hpp"
#include "platform/os/opener.hpp"
#include "platform/os/plugins.hpp"
#include "platform/shell/headless/headless.hpp"

namespace tolvi::os {
namespace {

// Taken from the program's own permission table, so a change to the rules there shows up in these
// cases.
UrlScope program_scope() { return url_scope(context::build_permission_table().plugin_scope("opener")); }

TEST(Opener, HandsOnlyWebMailAndPhoneLinksToTheDesktop) {
  std::vector<std::string> launched;
  Opener opener(program_scope(), [&](const std::string& uri) -> shell::Result<> {
    launched.push_back(uri);
    return {};
  });
  struct Case {
    std::string url;
    bool allowed;
  };
  // The scheme is matched in either case, but only in full: httpx, a single slash after http: and
  // a leading space are all refused.
  const std::vector<Case> cases{
      {"https://tolviapp.io/help", true},
      {"http://localhost:1420/", true},
      {"HTTPS://TOLVIAPP.IO", true},
      {"mailto:support@tolviapp.io", true},
      {"tel:+4912345", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org/", false},
      {"httpx://example.org", false},
      {"http:/example.org", false},
      {"tolviapp-io://start-breathing", false},
      {"", false},
      {" https://leading.space", false},
      {"tolvi://localhost/index.html", false},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    auto opened = opener.open_url(c.url);
    EXPECT_EQ(opened.has_value(), c.allowed) << c.url;
    if (c.allowed)
      expected.push_back(c.url);
    else
      EXPECT_EQ(opened.error().message, "Not allowed to open url " + c.url);
  }
  // Allowed links must arrive unchanged and in order.
  EXPECT_EQ(launched, expected) << "a refused link launches nothing";
}

TEST(Opener, DeniedPatternsWinAndEntriesWithoutAUrlCountForNothing) {
  shell::PluginScope scope{.allow = {{{"url", "https://*"}}, {{"path", "/tmp/*"}}, shell::Json("https://*")},
                           .deny = {{{"url", "https://ads.*"}}}};
  auto urls = url_scope(scope);
  EXPECT_EQ(urls.allow, std::vector<std::string>{"https://*"});
  EXPECT_TRUE(opener_allows(urls, "https://tolviapp.io/"));
  EXPECT_FALSE(opener_allows(urls, "https://ads.example.org/"));
  EXPECT_FALSE(opener_allows(url_scope({}), "https://tolviapp.io/")) << "an empty scope opens nothing";
}

TEST(Opener, PagesReachItThroughItsShellCommand) {
  shell::Context context{.product_name = "Tolvi", .version = "1.3.2", .identifier = "io.tolviapp.breathe.app"};
  // A command is invoked from a page, so the shell needs a window for it, even an invisible one.
  context.windows.push_back({.label = "settings", .visible = false});
  context.permissions = context::build_permission_table();
  shell::headless::Harness h(context);
  h.app().add_plugin(std::make_unique<OpenerPlugin>());
  ASSERT_TRUE(h.start().has_value());
  EXPECT_NE(h.app().state().try_get<shell::UrlOpener>(), nullptr);

  auto refused = h.page("settings").invoke("plugin:opener|open_url", {{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, shell::Json("Not allowed to open url file:///etc/passwd"));
  // Without a url the call must fail on its arguments, before any scope is asked.
  auto missing = h.page("settings").invoke("plugin:opener|open_url");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, shell::Json("invalid args `url` for command `plugin:opener|open_url`: command "
                                       "plugin:opener|open_url missing required key url"));
}

}  // namespace
}  // namespace tolvi::os
