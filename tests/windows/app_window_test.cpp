/*
 * Checks that window identifiers convert to and from labels and JSON variant names, two separate
 * spellings that must not be mixed.
 */
#include "windows/app_window.hpp"

#include <gtest/gtest.h>

namespace tolvi {
namespace {

TEST(AppWindow, LabelsAndVariantNamesRoundTrip) {
  // Looping over all_windows brings a window added to that list under the same checks.
  for (auto w : all_windows) {
    EXPECT_EQ(from_label(label(w)), w);
    EXPECT_EQ(json::to_string(w), "\"" + std::string(variant_name(w)) + "\"");
  }
  EXPECT_EQ(label(AppWindow::MicroBreath), "micro_breath_reminders");
  EXPECT_EQ(from_label("Settings"), std::nullopt) << "a label, not a variant name";
  EXPECT_EQ(from_label(""), std::nullopt);
}

// The object form with null is accepted as equal to the plain string. Errors give the column of
// the closing quote, 10 for the quoted eight-letter word.
TEST(AppWindow, ReadsTheVariantNameOrAnObjectHoldingNullAndNothingElse) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads as Settings
  };
  for (const auto& c : {
           Case{R"("Settings")", ""},
           Case{R"({"Settings":null})", ""},
           Case{R"("settings")",
                "unknown variant `settings`, expected one of `BreathingPrompt`, `MicroBreath`, "
                "`Settings`, `Notification` at line 1 column 10"},
           Case{R"("micro_breath_reminders")",
                "unknown variant `micro_breath_reminders`, expected one of "
                "`BreathingPrompt`, `MicroBreath`, `Settings`, `Notification` at line 1 column 24"},
       }) {
    auto read = json::from_str<AppWindow>(c.text);
    if (*c.error == '\0') {
      ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().message;
      EXPECT_EQ(*read, AppWindow::Settings);
    } else {
      ASSERT_FALSE(read.has_value()) << c.text;
      EXPECT_EQ(read.error().message, c.error);
    }
  }
  // A number is refused, so variants cannot be read by index.
  EXPECT_FALSE(json::from_str<AppWindow>("3").has_value());
}

}  // namespace
}  // namespace tolvi
