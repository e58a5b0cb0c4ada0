#include "platform/updater/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "platform/describe/describe.hpp"
#include "platform/log/log.hpp"
#include "platform/process/process.hpp"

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

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Scratch folders are named after the installation: ".tolvi.update-XXXXXX" beside "tolvi".
std::string scratch_prefix(const fs::path& root) { return fmt::format(".{}.update-", root.filename().string()); }

// A folder removed with everything in it when the object goes: the new tree when the update fails
// before the swap, the old one after it. It is locked while the install runs, so that the clean-up
// of stale scratch folders at start (perhaps a second launch's) leaves it alone.
class ScratchFolder {
 public:
  explicit ScratchFolder(fs::path path)
      : path_(std::move(path)), lock_(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    if (lock_) ::flock(lock_.get(), LOCK_EX);
  }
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
  Descriptor lock_;
};

std::string archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

// The disk writer's text, with the system's reason when the text does not give it ("Write
// failed: No space left on device").
std::string write_error(archive* a) {
  std::string out = archive_error(a);
  if (int error = archive_errno(a); error > 0) {
    std::string reason = std::strerror(error);
    if (out.find(reason) == std::string::npos) out += ": " + reason;
  }
  return out;
}

std::expected<std::unique_ptr<archive, ReadDeleter>, std::string> open_archive(std::string_view bytes) {
  std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
  if (!reader) return std::unexpected(std::string("out of memory"));
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return std::unexpected("not a .tar.gz archive: " + archive_error(reader.get()));
  return reader;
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
    // The disk writer reports a failed or short write as a warning: here it fails the entry.
    if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
      return std::unexpected(write_error(writer));
  }
}

bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

std::string megabytes(std::uint64_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

// Whether the archive's entries fit in the free space of `folder`'s file system, each file rounded
// up to whole blocks and each entry given one more block for its own record. Counting stops at the
// first entry past the free space, so a huge entry is never read through.
std::expected<void, std::string> check_room(std::string_view archive_bytes, const fs::path& root) {
  const auto folder = root.parent_path();
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0)
    return std::unexpected(fmt::format("cannot update {}: cannot see the free space in {}: {}", root.string(),
                                       folder.string(), std::strerror(errno)));
  const std::uint64_t block = vfs.f_frsize ? vfs.f_frsize : 4096;
  const std::uint64_t available = static_cast<std::uint64_t>(vfs.f_bavail) * block;
  auto reader = open_archive(archive_bytes);
  if (!reader) return std::unexpected("cannot unpack the package: " + reader.error());
  std::uint64_t needed = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader->get(), &entry);
    if (r == ARCHIVE_EOF) return {};
    if (r < ARCHIVE_WARN) return std::unexpected("cannot unpack the package: " + archive_error(reader->get()));
    auto size = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    needed += (size + block - 1) / block * block + block;
    if (needed > available)
      return std::unexpected(fmt::format(
          "cannot update {}: not enough free space in {} for the new version: it needs {} or more, {} is free",
          root.string(), folder.string(), megabytes(needed), megabytes(available)));
  }
}

// Reads `length` bytes, or fewer at the end of the file.
std::expected<std::size_t, int> read_up_to(int fd, char* out, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    auto n = ::read(fd, out + got, length - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// The file at `path` holds exactly the entry's data, which `reader` is positioned at.
std::expected<void, std::string> compare_file(archive* reader, archive_entry* entry, const fs::path& path,
                                              const std::string& described) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return std::unexpected(fmt::format("{} cannot be read: {}", described, std::strerror(errno)));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::unexpected(fmt::format("{} is not a plain file", described));
  if (st.st_size != archive_entry_size(entry))
    return std::unexpected(fmt::format("{} has {} bytes, not {}", described, st.st_size, archive_entry_size(entry)));
  std::array<char, 64 * 1024> expected{}, found{};
  for (;;) {
    auto n = archive_read_data(reader, expected.data(), expected.size());
    if (n < 0) return std::unexpected(archive_error(reader));
    if (n == 0) return {};
    auto length = static_cast<std::size_t>(n);
    auto got = read_up_to(file.get(), found.data(), length);
    if (!got) return std::unexpected(fmt::format("{} cannot be read: {}", described, std::strerror(got.error())));
    if (*got != length || std::memcmp(expected.data(), found.data(), length) != 0)
      return std::unexpected(fmt::format("{} differs from the package's", described));
  }
}

// The version the unpacked tree's marker names.
std::expected<SemVer, std::string> marker_version(const fs::path& tree) {
  constexpr std::size_t longest = 256;
  Descriptor file(::open((tree / installation_marker).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  auto unreadable = [](int error) {
    return std::unexpected(
        fmt::format("the package's {} cannot be read: {}", installation_marker, std::strerror(error)));
  };
  if (!file) return unreadable(errno);
  std::string text(longest + 1, '\0');
  auto got = read_up_to(file.get(), text.data(), text.size());
  if (!got) return unreadable(got.error());
  text.resize(*got);
  auto end = text.find_last_not_of(" \t\r\n");
  text.resize(end == std::string::npos ? 0 : end + 1);
  auto version = parse_semver(text);
  if (!version || text.size() > longest)
    return std::unexpected(
        fmt::format("the package's {} does not name a version: {}", installation_marker, describe::quoted(text)));
  return *version;
}

// The new program, started from where it was unpacked, must get as far as printing its version.
std::expected<void, std::string> check_program_starts(const fs::path& program, const InstallRequest& request) {
  auto ran = process::run({.program = program.string(), .arguments = {"--version"}, .timeout = request.start_timeout});
  if (!ran) return std::unexpected("the new program does not start: " + ran.error());
  if (ran->timed_out)
    return std::unexpected(
        fmt::format("the new program printed no version within {} ms", request.start_timeout.count()));
  if (!ran->status.success())
    return std::unexpected(
        fmt::format("the new program does not start: `--version` ended with {}", ran->status.description()));
  auto line = ran->standard_output.substr(0, ran->standard_output.find('\n'));
  if (line.ends_with('\r')) line.pop_back();
  auto expected = fmt::format("{} {}", request.program, request.version.text());
  if (line != expected)
    return std::unexpected(fmt::format("the new program says {} for `--version`, not {}",
                                       describe::quoted(process::decode_lossy(line)), describe::quoted(expected)));
  return {};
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
  auto fail = [](const std::string& why) { return std::unexpected("cannot unpack the package: " + why); };
  std::error_code ec;
  // The folder's own path may pass through links; the entries below it may not.
  auto root = fs::canonical(into, ec);
  if (ec) return fail(fmt::format("{}: {}", into.string(), ec.message()));

  auto opened = open_archive(archive_bytes);
  if (!opened) return fail(opened.error());
  auto& reader = *opened;
  std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
  if (!writer) return fail("out of memory");
  // Kept permissions lose set-user-id, set-group-id and sticky bits; owners are not restored.
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_TIME);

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
    // A warning from the disk writer is a write that did not happen (a full disk, a time not set):
    // nothing it warns about is taken as done.
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) return fail(write_error(writer.get()));
    if (archive_entry_size(entry) > 0)
      if (auto copied = copy_data(reader.get(), writer.get()); !copied) return fail(copied.error());
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) return fail(write_error(writer.get()));
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return fail(write_error(writer.get()));
  return {};
}

std::expected<void, std::string> verify_unpacked(std::string_view archive_bytes, const fs::path& folder) {
  auto fail = [](const std::string& why) { return std::unexpected("the package was not unpacked whole: " + why); };
  std::error_code ec;
  auto root = fs::canonical(folder, ec);
  if (ec) return fail(fmt::format("{}: {}", folder.string(), ec.message()));
  auto opened = open_archive(archive_bytes);
  if (!opened) return fail(opened.error());
  archive* reader = opened->get();
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader, &entry);
    if (r == ARCHIVE_EOF) return {};
    if (r < ARCHIVE_WARN) return fail(archive_error(reader));
    std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    auto described = describe::quoted(name);
    auto relative = entry_path(name);
    if (!relative) return fail(fmt::format("the path {} leaves the installation folder", described));
    if (relative->empty()) continue;
    auto path = root / *relative;
    if (archive_entry_hardlink(entry)) return fail(fmt::format("{} is a hard link", described));
    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR:
        if (!fs::is_directory(fs::symlink_status(path, ec)))
          return fail(fmt::format("the folder {} is missing", described));
        break;
      case AE_IFLNK: {
        auto target = fs::read_symlink(path, ec);
        const char* wanted = archive_entry_symlink(entry);
        if (ec || !wanted || target != wanted) return fail(fmt::format("the link {} is not as packed", described));
        break;
      }
      case AE_IFREG:
        if (auto same = compare_file(reader, entry, path, described); !same) return fail(same.error());
        break;
      default: return fail(fmt::format("{} is not a file, a folder or a link", described));
    }
  }
}

std::expected<void, std::string> install_tree(std::string_view archive_bytes, const fs::path& installation,
                                              const InstallRequest& request) {
  std::error_code ec;
  auto root = fs::canonical(installation, ec);
  if (ec) return std::unexpected(fmt::format("cannot update {}: {}", installation.string(), ec.message()));
  if (!is_plain_file(root / installation_marker))
    return std::unexpected(fmt::format("cannot update {}: it is not a self-contained installation ({} is missing)",
                                       root.string(), installation_marker));

  auto parent = root.parent_path();
  if (auto room = check_room(archive_bytes, root); !room) return room;
  std::string pattern = (parent / (scratch_prefix(root) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected(fmt::format("cannot update {}: the folder {} is not writable: {}", root.string(),
                                       parent.string(), std::strerror(errno)));
  ScratchFolder staged(pattern);

  if (auto unpacked = unpack_tarball(archive_bytes, staged.path()); !unpacked) return unpacked;
  if (auto whole = verify_unpacked(archive_bytes, staged.path()); !whole) return whole;
  const auto program = fs::path("bin") / request.program;
  for (const auto& required : {fs::path(installation_marker), program})
    if (!is_plain_file(staged.path() / required))
      return std::unexpected(
          fmt::format("the package is not an installation of {}: it has no {}", request.program, required.string()));
  auto version = marker_version(staged.path());
  if (!version) return std::unexpected(version.error());
  if (*version != request.version)
    return std::unexpected(
        fmt::format("the package holds version {}, not the announced {}", version->text(), request.version.text()));
  if (*version <= request.running)
    return std::unexpected(fmt::format("the package holds version {}, which is not newer than the running {}",
                                       version->text(), request.running.text()));
  if (auto started = check_program_starts(staged.path() / program, request); !started) return started;

  struct stat old_root {};
  if (::stat(root.c_str(), &old_root) == 0) ::chmod(staged.path().c_str(), old_root.st_mode & 07777);
  if (::renameat2(AT_FDCWD, staged.path().c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE) != 0)
    return std::unexpected(fmt::format("cannot switch {} to the new version: {}", root.string(), std::strerror(errno)));
  // `staged` now names the old tree, which goes with it.
  return {};
}

void remove_stale_scratch_folders(const fs::path& installation) {
  std::error_code ec;
  auto root = fs::canonical(installation, ec);
  if (ec) return;
  const auto prefix = scratch_prefix(root);
  fs::directory_iterator entries(root.parent_path(), ec), end;
  for (; !ec && entries != end; entries.increment(ec)) {
    const auto& entry = *entries;
    const auto name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    // Folders only, never through a link.
    Descriptor folder(::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Locked: an install is unpacking into it right now.
    if (!folder || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code removed;
    fs::remove_all(entry.path(), removed);
    if (removed)
      log_install.warn("could not remove the stale update folder {}: {}", entry.path().string(), removed.message());
    else
      log_install.info("removed the stale update folder {}", entry.path().string());
  }
}

}  // namespace tolvi::updater
