/*
 * Checks how the output of the shortcuts tool becomes a list, first in the parser alone and then
 * through the list_available_shortcuts command. The command runs on a headless shell against a
 * fake tool, a shell script whose calls are recorded, so the tests see both the page's reply and
 * how often the tool ran. Failures are checked twice, as the text the page gets and as the log
 * record.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/shell/headless/headless.hpp"
#include "settings/json.hpp"
#include "shortcuts/shortcuts.hpp"
#include "tests/shortcuts/tool.hpp"
#include "tests/support/engine.hpp"

namespace tolvi::shortcuts {
namespace {

using namespace std::chrono_literals;
using settings::Shortcut;
using ::testing::ElementsAre;
using testing::FakeTool;
using ::testing::IsEmpty;

TEST(ParseShortcutList, OneShortcutANonEmptyLine) {
  const struct {
    const char* name;
    std::string output;
    std::vector<Shortcut> shortcuts;
  } cases[] = {
      {"carriage returns, blank lines, spaces, no final line feed",
       "First\r\n\n  Third  \nLast",
       {{"First"}, {"Third"}, {"Last"}}},
      {"spaces inside a name stay", "Focus mode on\n", {{"Focus mode on"}}},
      {"a line of white space only", " \t \r\n\r\n", {}},
      {"a carriage return alone does not end a line", "a\rb\n", {{"a\rb"}}},
      {"nothing", "", {}},
  };
  // Names are trimmed at both ends and lines that end up empty are dropped; only a line feed
  // splits, so "a\rb" stays one name.
  for (const auto& c : cases) EXPECT_EQ(parse_shortcut_list(c.output), c.shortcuts) << c.name;
}

// The command on the headless shell, answered from the runtime as the program answers it.
struct ListCommand : ::testing::Test {
  ListCommand() {
    h.app().commands().set_dispatcher(
        [](shell::App& app, const shell::Invocation& call) -> std::optional<shell::Outcome> {
          // Any other command name gets no outcome from this dispatcher.
          if (call.command != "list_available_shortcuts") return std::nullopt;
          return list_available_shortcuts(app, call);
        });
    // The 500 ms limit set here is the one the hanging case reports, so the command uses the tool
    // registered along with the listeners.
    register_shortcut_listeners(h.app(), Tool{500ms});
  }
  // A fatal assertion cannot be used in a constructor, so the start is checked here; if it fails,
  // the test body is not run.
  void SetUp() override { ASSERT_TRUE(h.start().has_value()); }
  shell::headless::FakePage::Reply list() { return h.page("settings").invoke("list_available_shortcuts"); }

  // Declared before the harness, so it is built first and destroyed last, and covers the harness's
  // whole life.
  log::Capture log;
  shell::headless::Harness h{testing::engine_context()};
};

TEST_F(ListCommand, AnswersTheToolsShortcutsInOrder) {
  FakeTool tool(R"(printf 'First\r\n\n  Third  \nLast')");
  auto reply = list();
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  EXPECT_EQ(reply.value, shell::Json::parse(R"([{"name":"First"},{"name":"Third"},{"name":"Last"}])"));
  EXPECT_THAT(tool.calls(), ElementsAre("list"));
}

TEST_F(ListCommand, FailuresAnswerTheirTextAlone) {
  const struct {
    const char* name;
    const char* body;  // none: no tool on PATH
    const char* error;
    std::vector<log::Record> logged;
  } cases[] = {
      {"the tool fails",
       "printf 'not allowed\\n' >&2; exit 1",
       "not allowed\n",
       {{log::Level::error, "tolvi_lib::shortcuts", "`shortcuts list` exited with exit status: 1: not allowed\n"}}},
      {"the tool hangs",
       "exec sleep 30",
       "timed out after 500ms",
       {{log::Level::error, "tolvi_lib::shortcuts", "`shortcuts list` failed: timed out after 500ms"}}},
      {"no tool: logged at Trace only", nullptr, "No such file or directory (os error 2)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    testing::TempDir empty("tolvi-no-tool");
    // At most one of the two is filled in each round, and both end with the round, so no case
    // inherits the tool or PATH of the one before.
    std::optional<FakeTool> tool;
    std::optional<testing::ScopedEnv> path;
    if (c.body)
      tool.emplace(c.body);
    else
      path.emplace("PATH", empty.path().c_str());

    auto reply = list();
    EXPECT_FALSE(reply.ok);
    // The page gets the bare text, with the tool's final line feed kept; the words naming the
    // command and exit status appear only in the log.
    EXPECT_EQ(reply.value, shell::Json(c.error));
    EXPECT_EQ(log.records(), c.logged);
  }
}

TEST_F(ListCommand, ACallWhileOneRunsSharesItsAnswer) {
  // Answers with the number of calls recorded so far, this one included, so each run of the tool
  // gives a different name.
  FakeTool tool(R"sh(echo "Call $(wc -l < "$DIR/calls")")sh");
  auto& page = h.page("settings");
  const auto first = page.send_invoke("list_available_shortcuts");
  // Sent before anything settles, so the first call is still open when this one arrives.
  const auto second = page.send_invoke("list_available_shortcuts");
  h.settle();
  // Both replies are dereferenced below, so a missing one has to end the test here.
  ASSERT_TRUE(page.reply(first) && page.reply(second));
  EXPECT_EQ(page.reply(first)->value, shell::Json::parse(R"([{"name":"Call 1"}])"));
  EXPECT_EQ(page.reply(second)->value, page.reply(first)->value);
  EXPECT_THAT(tool.calls(), ElementsAre("list"));

  // The answer is shared only while a run is open and is not kept as a cache.
  EXPECT_EQ(list().value, shell::Json::parse(R"([{"name":"Call 2"}])")) << "a later call runs the tool again";
}

}  // namespace
}  // namespace tolvi::shortcuts
