#include "platform/utf8/utf8.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tolvi::utf8 {
namespace {

// The edges RFC 3629 draws: each lead byte's second-byte range, and sequences cut short.
TEST(Utf8, TheSequenceAtAByteAndHowMuchOfItFits) {
  struct Case {
    std::string_view bytes;
    std::size_t length, valid;
    char32_t code_point;  // when complete
  };
  const Case cases[] = {
      {"A", 1, 1, U'A'},
      {"\xC2\xA9", 2, 2, U'\u00A9'},
      {"\xC1\xBF", 0, 0, 0},      // overlong two-byte form
      {"\xE0\x9F\xBF", 3, 1, 0},  // overlong three-byte form
      {"\xE0\xA0\x80", 3, 3, U'\u0800'},
      {"\xED\x9F\xBF", 3, 3, U'\uD7FF'},
      {"\xED\xA0\x80", 3, 1, 0},  // a surrogate
      {"\xEF\xBF\xBD", 3, 3, U'\uFFFD'},
      {"\xF0\x8F\xBF\xBF", 4, 1, 0},  // overlong four-byte form
      {"\xF0\x9F\x98\x80", 4, 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", 4, 4, U'\U0010FFFF'},
      {"\xF4\x90\x80\x80", 4, 1, 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0, 0},
      {"\x80", 0, 0, 0},          // a continuation byte cannot lead
      {"\xF0\x9F\x98", 4, 3, 0},  // cut short at the end
      {"\xE2\x82"
       "A",
       3, 2, 0},  // broken off by a plain byte
  };
  for (const auto& c : cases) {
    const Prefix prefix = prefix_at(c.bytes, 0);
    EXPECT_EQ(prefix.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(prefix.valid, c.valid) << testing::PrintToString(c.bytes);
    const bool complete = c.length != 0 && c.length == c.valid;
    EXPECT_EQ(sequence_length(c.bytes, 0), complete ? c.length : 0) << testing::PrintToString(c.bytes);
    if (complete) {
      EXPECT_EQ(code_point(c.bytes.substr(0, c.length)), c.code_point) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(is_valid(c.bytes), complete && c.bytes.size() == c.length) << testing::PrintToString(c.bytes);
  }
  EXPECT_TRUE(is_valid(""));
  EXPECT_TRUE(is_valid("a\xC2\xA9z"));
}

}  // namespace
}  // namespace tolvi::utf8
