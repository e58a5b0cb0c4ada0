#pragma once
// The reading rules of a stored record, as a table: each text either reads as `T` or fails with a
// message that holds the case's `error`. Every data module's records follow the same rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/json.hpp"

namespace tolvi::data::testing {

struct ReadingCase {
  std::string name;
  std::string text;
  std::string error;  // empty: reads
};

template <class T>
void expect_reading_rules(const std::vector<ReadingCase>& cases) {
  for (const auto& c : cases) {
    auto read = json::from_str<T>(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read.has_value()) << c.name << ": " << read.error().message;
    } else {
      ASSERT_FALSE(read.has_value()) << c.name;
      EXPECT_THAT(read.error().message, ::testing::HasSubstr(c.error)) << c.name;
    }
  }
}

}  // namespace tolvi::data::testing
