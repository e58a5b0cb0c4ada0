#pragma once
// Semantic versions as release descriptions write them ("1.4.0", "v2.0.0-beta.1+build.5").
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolvi::updater {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // the dot-separated identifiers after "-"
  std::string build;                     // after "+"; takes no part in ordering

  // The dotted form, with the pre-release and the build when they are there; no "v".
  std::string text() const;
};

// Semantic-version precedence: a pre-release is older than its release, numeric identifiers
// compare as numbers and before alphanumeric ones, a longer identifier list wins a tie.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
inline bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }

// One leading "v" is allowed. Fails with "invalid version `{text}`".
std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace tolvi::updater
