// What the updater makes of a release, with its own code and no server: the release description
// is read as a check reads it, the archive it announces is checked against the signature the
// description carries, and the installation is switched to the archive's tree, as an install
// from the settings' Updates section does.
//
//   release_check DESCRIPTION ARCHIVE PUBLIC_KEY INSTALLATION RUNNING_VERSION
//
// PUBLIC_KEY is the key as the program holds it: the base64 text of the whole key file.
// INSTALLATION is a self-contained installation whose program is at RUNNING_VERSION. Prints the
// version and the package's URL the description announces, then "installed"; exits with 1 and the
// reason on a refusal.
#include <sodium.h>

#include <cstdio>
#include <expected>
#include <string>

#include <fmt/format.h>

#include "platform/fs/files.hpp"
#include "platform/os/os_facts.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/release.hpp"
#include "platform/updater/version.hpp"

namespace {

using namespace tolvi;

std::expected<void, std::string> check(const char* description_file, const char* archive_file, const char* public_key,
                                       const char* installation, const char* running_text) {
  auto running = updater::parse_semver(running_text);
  if (!running) return std::unexpected(running.error());
  auto description = fs::read_text(description_file);
  if (!description) return std::unexpected(description.error());
  const auto target = fmt::format("{}-{}", os::current_os().platform, os::current_os().arch);
  auto update = updater::read_release(*description, *running, target);
  if (!update) return std::unexpected(update.error());
  if (!*update) return std::unexpected(fmt::format("the release is not newer than {}", running->text()));
  fmt::print("update {} from {}\n", (*update)->version.text(), (*update)->url);

  auto key = updater::read_public_key(public_key);
  if (!key) return std::unexpected(key.error());
  auto archive = fs::read_text(archive_file);
  if (!archive) return std::unexpected(archive.error());
  if (auto verified = updater::verify_signature(*archive, (*update)->signature, *key); !verified) return verified;

  updater::InstallRequest request{.program = "tolvi", .version = (*update)->version, .running = *running};
  return updater::install_tree(*archive, installation, request);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: release_check DESCRIPTION ARCHIVE PUBLIC_KEY INSTALLATION RUNNING_VERSION\n", stderr);
    return 2;
  }
  if (sodium_init() < 0) {
    std::fputs("cannot initialise libsodium\n", stderr);
    return 1;
  }
  if (auto checked = check(argv[1], argv[2], argv[3], argv[4], argv[5]); !checked) {
    fmt::print(stderr, "refused: {}\n", checked.error());
    return 1;
  }
  fmt::print("installed\n");
  return 0;
}
