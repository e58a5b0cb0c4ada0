/*
 * Checks that versions order by semantic version precedence and that texts outside the grammar are
 * refused with the text quoted back.
 */
#include "platform/updater/version.hpp"

#include <gtest/gtest.h>

namespace tolvi::updater {
namespace {

// `value()` throws on a text that does not parse, so a mistyped version fails the test.
SemVer v(std::string_view text) { return parse_semver(text).value(); }

TEST(SemVer, OrdersByPrecedence) {
  // Each version is older than the one after it.
  const std::vector<std::string_view> ascending = {"1.3.1",        "1.3.2-alpha",   "1.3.2-alpha.1", "1.3.2-alpha.beta",
                                                   "1.3.2-beta.2", "1.3.2-beta.11", "1.3.2-rc.1",    "1.3.2",
                                                   "1.3.10",       "1.4.0",         "2.0.0",         "10.0.0"};
  // Neighbours suffice, as order carries over. Numbers compare as numbers: beta.2 is below
  // beta.11.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
  EXPECT_EQ(v("1.3.2+build.7"), v("1.3.2")) << "build metadata takes no part";
  EXPECT_EQ(v("v1.4.0"), v("1.4.0"));
  // The leading v is dropped from the text, the build metadata kept.
  EXPECT_EQ(v("v2.0.0-rc.1+exp.sha.5114f85").text(), "2.0.0-rc.1+exp.sha.5114f85");
}

TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
  // The last one is 2 to the 64th, one past the largest 64-bit number.
  for (std::string_view bad : {"", "1.3", "1.3.2.4", "01.3.2", "1.3.x", "1..2", "V1.3.2", "vv1.3.2", "1.3.2-",
                               "1.3.2-01", "1.3.2+", "1.3.2-a..b", "1.3.2-a_b", " 1.3.2", "18446744073709551616.0.0"}) {
    auto parsed = parse_semver(bad);
    ASSERT_FALSE(parsed.has_value()) << bad;
    EXPECT_EQ(parsed.error(), "invalid version `" + std::string(bad) + "`");
  }
}

}  // namespace
}  // namespace tolvi::updater
