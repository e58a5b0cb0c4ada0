#include "platform/fs/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <random>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/utf8/utf8.hpp"

namespace tolvi::fs {
namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Closing is where some file systems report a failed write, so a writer checks it.
  std::expected<void, std::string> close() noexcept {
    const int rc = ::close(std::exchange(fd_, -1));
    if (rc != 0) return std::unexpected(errno_text(errno));
    return {};
  }

 private:
  int fd_;
};

std::expected<void, std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// A name no other save picks at the same moment; the file is created with the usual permissions
// (0666 less the umask), as a plain create would give it.
std::expected<std::pair<FileDescriptor, std::filesystem::path>, std::string> create_beside(
    const std::filesystem::path& path) {
  std::random_device entropy;
  int error = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::uint64_t tag = (std::uint64_t{entropy()} << 32) | entropy();
    std::filesystem::path temporary = path;
    temporary += fmt::format(".{:016x}.tmp", tag);
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) return std::pair{std::move(fd), std::move(temporary)};
    error = errno;
    if (error != EEXIST) break;
  }
  return std::unexpected(errno_text(error));
}

std::expected<void, std::string> fill_and_rename(FileDescriptor& fd, const std::filesystem::path& temporary,
                                                 const std::filesystem::path& path, std::string_view text) {
  if (struct stat old{}; ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return std::unexpected(errno_text(errno));
  }
  if (auto ok = write_all(fd.get(), text); !ok) return ok;
  if (::fsync(fd.get()) != 0) return std::unexpected(errno_text(errno));
  if (auto ok = fd.close(); !ok) return ok;
  if (::rename(temporary.c_str(), path.c_str()) != 0) return std::unexpected(errno_text(errno));
  return {};
}

}  // namespace

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  // Not blocking: opening a FIFO for reading would otherwise wait for a writer that may never come.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::unexpected(errno_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(errno_text(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(errno_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  // Sized once from the file's length; the loop still takes whatever the file has grown to.
  std::string text;
  text.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) text.resize(text.size() * 2);
    const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  return text;
}

std::expected<std::string, std::string> read_utf8_text(const std::filesystem::path& path) {
  auto text = read_text(path);
  if (text && !utf8::is_valid(*text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

namespace {

// The file a chain of symbolic links ends at, so a replacement lands there and the links stay (a
// settings file kept as a link into a dotfiles folder). A path that is no link is itself.
std::expected<std::filesystem::path, std::string> link_target(const std::filesystem::path& path) {
  constexpr int longest_chain = 40;  // as the kernel's own limit
  std::filesystem::path at = path;
  for (int hop = 0; hop < longest_chain; ++hop) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) return at;
    auto target = std::filesystem::read_symlink(at, ec);
    if (ec) return std::unexpected(ec.message());
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return std::unexpected(errno_text(ELOOP));
}

}  // namespace

std::expected<void, std::string> write_atomically(const std::filesystem::path& link, std::string_view text) {
  auto target = link_target(link);
  if (!target) return std::unexpected(std::move(target.error()));
  const std::filesystem::path& path = *target;
  auto created = create_beside(path);
  if (!created) return std::unexpected(std::move(created.error()));
  FileDescriptor& fd = created->first;
  const std::filesystem::path& temporary = created->second;
  auto done = fill_and_rename(fd, temporary, path, text);
  if (!done) ::unlink(temporary.c_str());
  return done;
}

}  // namespace tolvi::fs
