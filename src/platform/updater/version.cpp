/*
 * Reads, prints and orders semantic versions. parse_semver takes the text apart from the right:
 * the build, then the pre-release, then the three numbers. Ordering relies on what parsing has
 * ensured, above all that numeric identifiers have no leading zeros, so a SemVer filled in by hand
 * must keep that rule too.
 */
#include "platform/updater/version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tolvi::updater {
namespace {

bool is_numeric(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part without leading zeros that fits 64 bits.
bool read_number(std::string_view s, std::uint64_t& out) {
  // "0" passes and "01" does not.
  if (!is_numeric(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars reports a number beyond 64 bits through `ec`, so 18446744073709551616 is refused
  // and not wrapped.
  return ec == std::errc{} && end == s.data() + s.size();
}

// Gives at least one part and keeps empty ones: "1..2" becomes "1", "" and "2", and an empty text
// one empty part. The callers' checks rely on this to refuse stray dots. The parts are views into
// `s` and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto next = s.find(at, start);
    parts.push_back(s.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
    if (next == std::string_view::npos) return parts;
    start = next + 1;
  }
}

// Numbers are compared as text, so they may have any length without overflowing. "9" is before
// "10" by length, "10" before "11" by its digits, and "10" before "beta" because numeric comes
// first.
std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = is_numeric(a), b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    // Without leading zeros, the longer number is the larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a <=> b;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

}  // namespace

std::string SemVer::text() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre_release.empty()) out += "-" + fmt::format("{}", fmt::join(pre_release, "."));
  if (!build.empty()) out += "+" + build;
  return out;
}

// Gives 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0. The build is not looked at, so
// operator== holds between 1.0.0+a and 1.0.0+b.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  // A release is newer than any of its pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (std::size_t i = 0; i < std::min(a.pre_release.size(), b.pre_release.size()); ++i)
    if (auto c = compare_identifiers(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  return a.pre_release.size() <=> b.pre_release.size();
}

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  auto invalid = [text] { return std::unexpected(fmt::format("invalid version `{}`", text)); };
  std::string_view rest = text;
  if (rest.starts_with('v')) rest.remove_prefix(1);
  SemVer v;
  // The build is cut off first because it may contain dashes: in "1.0.0+a-b" the dash would
  // otherwise start a pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = rest.substr(plus + 1);
    if (!std::ranges::all_of(split(build, '.'), is_identifier)) return invalid();
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // Only the first dash separates; later ones belong to identifiers, so "2.0.0-rc-1.5" has "rc-1"
  // and "5". A bare "2.0.0-" leaves one empty identifier and is refused.
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split(rest.substr(dash + 1), '.')) {
      if (!is_identifier(id) || (is_numeric(id) && id.size() > 1 && id[0] == '0')) return invalid();
      v.pre_release.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3 || !read_number(core[0], v.major) || !read_number(core[1], v.minor) ||
      !read_number(core[2], v.patch))
    return invalid();
  return v;
}

}  // namespace tolvi::updater
