/*
 * Produces the inputs of the updater's tests. Keys and signatures come from running the minisign
 * program on files in the temporary folder of a `SigningKey`, whose constructor has to create the
 * key pair before `sign` can use it. Archives are streamed by libarchive through a callback into a
 * string and never touch the disk.
 */
#include "tests/platform/updater/support/fixtures.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/process/process.hpp"
#include "tests/support/read_file.hpp"

namespace tolvi::testing {
namespace {

void run_minisign(std::vector<std::string> arguments) {
  auto ran = process::run({.program = "minisign", .arguments = std::move(arguments)});
  // Covers both a program that could not be started, where `ran` holds an error, and one that
  // ended badly, where its standard error says why.
  if (!ran || !ran->status.success())
    throw std::runtime_error("minisign failed: " + (ran ? ran->standard_error : ran.error()));
}

// The write callback of libarchive: `out` is the string handed to `archive_write_open`. Returning
// the full size says that all the bytes were taken.
la_ssize_t append(archive*, void* out, const void* data, std::size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace

SigningKey::SigningKey() {
  // `sodium_init` returns 1 when the library is already initialised, so only a negative result is
  // a failure and several keys can be made in one process.
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  auto dir = dir_.path().string();
  // `-W` makes a key without a password; otherwise minisign would ask for one here and again for
  // each signature.
  run_minisign({"-G", "-W", "-f", "-p", dir + "/key.pub", "-s", dir + "/key.sec"});
  public_key_ = base64(read_file(dir_.path() / "key.pub"));
}

std::string SigningKey::sign(std::string_view data, bool legacy) const {
  auto file = dir_.path() / "package.tar.gz";
  // The temporary stream closes at the end of the statement, so the data is completely on disk
  // before minisign reads it. Each call overwrites the package and signature of the last one.
  std::ofstream(file, std::ios::binary) << data;
  std::vector<std::string> arguments = {
      "-S", "-s", (dir_.path() / "key.sec").string(), "-m", file.string(), "-t", "tolvi update package"};
  if (legacy) arguments.push_back("-l");
  run_minisign(arguments);
  return base64(read_file(file.string() + ".minisig"));
}

std::string make_tarball(const std::vector<TarEntry>& entries) {
  // Declared before the archive handle so that it is destroyed after it, as the handle may still
  // write to it while being freed.
  std::string out;
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
  archive_write_add_filter_gzip(a.get());
  archive_write_set_format_pax_restricted(a.get());
  archive_write_open(a.get(), &out, nullptr, append, nullptr);
  for (const auto& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.path.c_str());
    archive_entry_set_perm(entry.get(), static_cast<mode_t>(e.mode));
    switch (e.kind) {
      case TarEntry::Kind::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // A tar header comes before the data and states its length, so the size must be set before
        // the header is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.content.size()));
        break;
      case TarEntry::Kind::folder: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
      case TarEntry::Kind::link:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.content.c_str());
        break;
      case TarEntry::Kind::hard_link:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.content.c_str());
        break;
      case TarEntry::Kind::fifo: archive_entry_set_filetype(entry.get(), AE_IFIFO); break;
    }
    archive_write_header(a.get(), entry.get());
    // Only files have data of their own; for both sorts of link `content` is the target and is
    // already in the header.
    if (e.kind == TarEntry::Kind::file) archive_write_data(a.get(), e.content.data(), e.content.size());
  }
  // Flushes the end of the archive and of the gzip stream; before this `out` is incomplete.
  archive_write_close(a.get());
  return out;
}

std::vector<TarEntry> install_tree_entries(std::string_view version) {
  std::string large;
  // Varied lines ("0 breath", "7919 breath", "15838 breath") that are the same on each call, added
  // until 300,000 bytes are reached.
  for (int i = 0; large.size() < 300'000; ++i) large += std::to_string(i * 7919) + " breath\n";
  using K = TarEntry::Kind;
  // `share/` and `lib/` have no folder entries, so whoever unpacks this must create missing
  // parents.
  return {
      {"./", K::folder, "", 0755},
      {".tolvi-install", K::file, std::string(version) + "\n"},
      {"bin/", K::folder, "", 0755},
      // What the updater runs before it switches: it must print the version the marker names.
      {"bin/tolvi", K::file, "#!/bin/sh\necho tolvi " + std::string(version) + "\n", 0755},
      {"share/tolvi/resources/tray.png", K::file, large},
      {"share/tolvi/current", K::link, "resources"},
      {"lib/tolvi", K::link, "../share/tolvi"},
  };
}

}  // namespace tolvi::testing
