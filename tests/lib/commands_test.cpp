#include <gtest/gtest.h>

#include "deep_linking/queued_pattern.hpp"
#include "platform/sync/mutex.hpp"
#include "program.hpp"

namespace tolvi::lib {
namespace {

using testing::Program;

TEST(Commands, DistributionPlatformIsTheSelfUpdatingChannel) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  auto reply = p.page("settings").invoke("get_distribution_platform");
  ASSERT_TRUE(reply.ok);
  EXPECT_NE(reply.value, shell::Json("MacAppStore"));
}

}  // namespace
}  // namespace tolvi::lib

namespace tolvi::lib {
namespace {

TEST(Commands, TheQueuedPatternIsTakenOnceThenNull) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  p.app().state().get<Mutex<deep_linking::QueuedPattern>>().lock()->pattern =
      settings::BreathingPatternConfig{settings::BreathingPatternConfigPlaylist{4}};
  auto& page = p.page("breathing_prompt");
  auto first = page.invoke("take_queued_breathing_pattern");
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.value.dump(), R"({"Playlist":{"playlist_id":4}})");
  EXPECT_EQ(page.invoke("take_queued_breathing_pattern").value, shell::Json());
}

TEST(Commands, NamesMatchExactly) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  for (const char* name : {"Load_settings", "load_settings ", "load-settings"}) {
    auto reply = p.page("settings").invoke(name);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, shell::Json(std::string("command ") + name + " not found"));
  }
}

}  // namespace
}  // namespace tolvi::lib
