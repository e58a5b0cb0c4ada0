#include "platform/updater/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "platform/describe/describe.hpp"
#include "platform/log/log.hpp"

namespace tolvi::updater {
namespace {

namespace fs = std::filesystem;

const log::Target log_install{"updater"};

struct ReadDeleter {
  void operator()(archive* a) const noexcept { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const noexcept { archive_write_free(a); }
};

// A folder removed with everything in it when the object goes: the new tree when the update fails
// before the swap, the old one after it.
class ScratchFolder {
 public:
  explicit ScratchFolder(fs::path path) : path_(std::move(path)) {}
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    if (ec) log_install.warn("could not remove {}: {}", path_.string(), ec.message());
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

// The entry's path below the folder, "./" and empty parts dropped; none when it is absolute or
// climbs with "..".
std::optional<fs::path> entry_path(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  fs::path out;
  std::size_t start = 0;
  while (start <= name.size()) {
    auto end = name.find('/', start);
    auto part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out /= std::string(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// A link target stays inside when it is relative, climbs only at its start and no higher than the
// folder the link is in, and never climbs again after naming a folder: "../lib/x" from "bin/tolvi"
// is fine, while "s/../.." could leave through a link named "s" whatever the names say.
bool link_stays_inside(const fs::path& link, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  std::size_t depth = 0;
  for (const auto& part : link.parent_path()) {
    (void)part;
    ++depth;
  }
  std::size_t climbs = 0;
  bool named = false;
  std::size_t start = 0;
  while (start <= target.size()) {
    auto end = target.find('/', start);
    auto part = target.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") {
      if (named) return false;
      ++climbs;
    } else if (!part.empty() && part != ".") {
      named = true;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return climbs <= depth;
}

std::expected<void, std::string> copy_data(archive* reader, archive* writer) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    int r = archive_read_data_block(reader, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return {};
    if (r < ARCHIVE_WARN) return std::unexpected(archive_error(reader));
    if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN)
      return std::unexpected(archive_error(writer));
  }
}

bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

}  // namespace

std::expected<fs::path, std::string> running_installation() {
  std::error_code ec;
  auto executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find the running program: " + ec.message());
  auto folder = executable.parent_path();
  if (folder.filename() != "bin")
    return std::unexpected(
        fmt::format("cannot update the program at {}: it is not in an installation's bin folder", executable.string()));
  return folder.parent_path();
}

std::expected<void, std::string> unpack_tarball(std::string_view archive_bytes, const fs::path& into) {
  auto fail = [](std::string why) { return std::unexpected("cannot unpack the package: " + why); };
  std::error_code ec;
  // The folder's own path may pass through links; the entries below it may not.
  auto root = fs::canonical(into, ec);
  if (ec) return fail(fmt::format("{}: {}", into.string(), ec.message()));

  std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
  if (!reader || !writer) return fail("out of memory");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // Kept permissions lose set-user-id, set-group-id and sticky bits; owners are not restored.
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_TIME);
  if (archive_read_open_memory(reader.get(), archive_bytes.data(), archive_bytes.size()) != ARCHIVE_OK)
    return fail("not a .tar.gz archive: " + archive_error(reader.get()));

  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return fail(archive_error(reader.get()));
    const char* raw_name = archive_entry_pathname(entry);
    // Any bytes the package holds, UTF-8 or not: described with our own quoting, since
    // fmt 9's "{:?}" aborts on some bytes that are not UTF-8 (an assertion in its escaping).
    std::string name = raw_name ? raw_name : "";
    auto relative = entry_path(name);
    if (!relative) return fail(fmt::format("the path {} leaves the installation folder", describe::quoted(name)));
    if (relative->empty()) continue;  // the root folder itself
    if (archive_entry_hardlink(entry)) return fail(fmt::format("{} is a hard link", describe::quoted(name)));
    switch (archive_entry_filetype(entry)) {
      case AE_IFREG:
      case AE_IFDIR: break;
      case AE_IFLNK: {
        const char* target = archive_entry_symlink(entry);
        if (!target || !link_stays_inside(*relative, target))
          return fail(fmt::format("the link {} points outside the installation folder", describe::quoted(name)));
        break;
      }
      default: return fail(fmt::format("{} is not a file, a folder or a link", describe::quoted(name)));
    }
    archive_entry_set_pathname(entry, (root / *relative).c_str());
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) return fail(archive_error(writer.get()));
    if (archive_entry_size(entry) > 0)
      if (auto copied = copy_data(reader.get(), writer.get()); !copied) return fail(copied.error());
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) return fail(archive_error(writer.get()));
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return fail(archive_error(writer.get()));
  return {};
}

std::expected<void, std::string> install_tree(std::string_view archive_bytes, const fs::path& installation,
                                              std::string_view program) {
  std::error_code ec;
  auto root = fs::canonical(installation, ec);
  if (ec) return std::unexpected(fmt::format("cannot update {}: {}", installation.string(), ec.message()));
  if (!is_plain_file(root / installation_marker))
    return std::unexpected(fmt::format("cannot update {}: it is not a self-contained installation ({} is missing)",
                                       root.string(), installation_marker));

  auto parent = root.parent_path();
  std::string pattern = (parent / fmt::format(".{}.update-XXXXXX", root.filename().string())).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected(fmt::format("cannot update {}: the folder {} is not writable: {}", root.string(),
                                       parent.string(), std::strerror(errno)));
  ScratchFolder staged(pattern);

  if (auto unpacked = unpack_tarball(archive_bytes, staged.path()); !unpacked) return unpacked;
  for (const auto& required : {fs::path(installation_marker), fs::path("bin") / std::string(program)})
    if (!is_plain_file(staged.path() / required))
      return std::unexpected(
          fmt::format("the package is not an installation of {}: it has no {}", program, required.string()));

  struct stat old_root {};
  if (::stat(root.c_str(), &old_root) == 0) ::chmod(staged.path().c_str(), old_root.st_mode & 07777);
  if (::renameat2(AT_FDCWD, staged.path().c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE) != 0)
    return std::unexpected(fmt::format("cannot switch {} to the new version: {}", root.string(), std::strerror(errno)));
  // `staged` now names the old tree, which goes with it.
  return {};
}

}  // namespace tolvi::updater
