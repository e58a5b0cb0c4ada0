// The kept-page hand-over needs only the hand-overs it keeps.
#include "scheduler/kept_pages.hpp"

#include <gtest/gtest.h>

namespace tolvi::scheduler {
namespace {

// Builds the invocation a window's page would send. The label matters because hand-overs are kept
// by window, so the same command under another label reaches another state.
shell::Invocation call(std::string command, shell::Json args, std::string window = "settings") {
  shell::Invocation invocation;
  invocation.command = std::move(command);
  invocation.args = std::move(args);
  invocation.window_label = std::move(window);
  return invocation;
}

// What a call answers: its JSON value, or the error text as one.
shell::Json answer(const shell::Reply& reply) {
  // An error becomes a JSON string, so it matches neither the null nor the object these tests
  // expect.
  if (!reply) return shell::Json(reply.error());
  return std::get<shell::Json>(*reply);
}

TEST(KeptPages, EachWindowsLastHandOverIsKeptWholeAndSaysWhetherItsPageIsAtRest) {
  Mutex<KeptPages> pages;
  const shell::Json shown = {{"activeSection", "statistics"}};
  EXPECT_FALSE(page_at_rest(pages, "settings")) << "nothing handed over";
  // With nothing kept the command still succeeds and answers null.
  EXPECT_EQ(answer(kept_page_state(pages, call("kept_page_state", shell::Json::object()))), shell::Json());

  ASSERT_TRUE(keep_page_state(pages, call("keep_page_state", {{"state", shown}, {"renewable", true}})).has_value());
  EXPECT_TRUE(page_at_rest(pages, "settings"));
  EXPECT_FALSE(page_at_rest(pages, "notification"));
  EXPECT_EQ(answer(kept_page_state(pages, call("kept_page_state", shell::Json::object()))), shown);
  // The settings hand-over stays invisible to another window: its answer is still null.
  EXPECT_EQ(answer(kept_page_state(pages, call("kept_page_state", shell::Json::object(), "notification"))),
            shell::Json());

  // The second hand-over replaces both parts, so the earlier true for renewable does not survive.
  ASSERT_TRUE(keep_page_state(pages, call("keep_page_state", {{"state", nullptr}, {"renewable", false}})).has_value());
  EXPECT_FALSE(page_at_rest(pages, "settings")) << "replaced whole";
  // A hand-over without renewable is refused; the flag has no default.
  EXPECT_FALSE(keep_page_state(pages, call("keep_page_state", {{"state", shown}})).has_value());
}

}  // namespace
}  // namespace tolvi::scheduler
