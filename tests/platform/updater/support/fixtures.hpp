#pragma once
// Fixtures for the updater's tests: a minisign key pair made in the test with the minisign
// program, signatures in the form a release description carries them, and .tar.gz archives of
// chosen entries (escaping ones included) written with libarchive.
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/base64.hpp"
#include "tests/support/temp_dir.hpp"

namespace tolvi::testing {

class SigningKey {
 public:
  SigningKey();
  // The base64 text of the public-key file, as the updater's settings carry it.
  const std::string& public_key() const { return public_key_; }
  // The base64 text of the signature file of `data`; prehashed unless `legacy`.
  std::string sign(std::string_view data, bool legacy = false) const;

 private:
  TempDir dir_{"tolvi-minisign"};
  std::string public_key_;
};

struct TarEntry {
  enum class Kind { file, folder, link, hard_link, fifo };
  std::string path;
  Kind kind = Kind::file;
  std::string content;  // a file's bytes; a link's target
  int mode = 0644;
};

std::string make_tarball(const std::vector<TarEntry>& entries);

// An install tree of the program: the marker, bin/tolvi (a script that answers `--version`) and a
// few resources, one of them large enough to arrive in many chunks.
std::vector<TarEntry> install_tree_entries(std::string_view version);

}  // namespace tolvi::testing
