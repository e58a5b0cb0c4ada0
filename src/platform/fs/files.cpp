#include "platform/fs/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace tolvi::fs {
namespace {

std::string last_error() { return std::error_code(errno, std::system_category()).message(); }

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }

  // Closing can report a failed write-back; the caller of a write wants to know.
  std::expected<void, std::string> close() {
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return std::unexpected(last_error());
    return {};
  }

 private:
  int fd_;
};

std::expected<void, std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    auto written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::string> write_and_rename(Descriptor file, const std::string& temporary,
                                                  const std::filesystem::path& path, std::string_view text) {
  if (auto ok = write_all(file.get(), text); !ok) return ok;
  if (::fsync(file.get()) != 0) return std::unexpected(last_error());
  if (auto ok = file.close(); !ok) return ok;
  if (::rename(temporary.c_str(), path.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return std::unexpected(last_error());
  std::string text;
  char buffer[4096];
  for (;;) {
    auto got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<void, std::string> write_atomically(const std::filesystem::path& path, std::string_view text) {
  // A name of its own each time, so two writers never share a temporary file.
  std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.valid()) return std::unexpected(last_error());
  auto done = write_and_rename(std::move(file), temporary, path, text);
  if (!done) ::unlink(temporary.c_str());
  return done;
}

}  // namespace tolvi::fs
