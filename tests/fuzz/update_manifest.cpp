// The release description the update endpoint serves, and the versions in it. The input is the
// description, a NUL, then two version texts split by a NUL.
#include "platform/updater/release.hpp"
#include "platform/updater/version.hpp"
#include "tests/fuzz/fuzz.hpp"

using namespace tolvi;

namespace {

void check_version(std::string_view text) {
  auto version = updater::parse_semver(text);
  if (!version) return;
  auto again = updater::parse_semver(version->text());
  fuzz::check(again.has_value(), "a version's text reads");
  fuzz::check(again->text() == version->text() && *again == *version, "a version's text reads as itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto texts = fuzz::parts(fuzz::text(data, size), 3);
  check_version(texts[1]);
  check_version(texts[2]);

  auto a = updater::parse_semver(texts[1]);
  auto b = updater::parse_semver(texts[2]);
  if (a && b) {
    fuzz::check((*a <=> *b) == (0 <=> (*b <=> *a)), "versions order the same both ways round");
    fuzz::check((*a <=> *a) == 0, "a version equals itself");
  }

  const updater::SemVer current = a ? *a : updater::SemVer{1, 3, 2, {}, {}};
  auto release = updater::read_release(texts[0], current, "linux-x86_64");
  if (release && *release) {
    const auto& update = **release;
    fuzz::check(update.version > current, "only a newer release is offered");
    fuzz::check(!update.url.empty(), "an offered release names its package");
    (void)updater::update_handle(1, update).dump();
  }
  return 0;
}
