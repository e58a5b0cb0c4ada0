#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/capture/detail/folder.hpp"
#include "platform/capture/probes.hpp"

namespace tolvi::capture {
namespace {

// The kernel writes a substream's status as a few short lines, "state: ..." first; what is past
// the first few hundred bytes is no status file's.
constexpr std::size_t longest_status = 4096;

struct OpenFile {
  int fd;
  explicit OpenFile(int opened) : fd(opened) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

bool reports_running(int stream, std::string_view substream) {
  const std::string status_file = std::string(substream) + "/status";
  // Not blocking: a FIFO put in its place would otherwise wait for a writer that may never come.
  const OpenFile status{::openat(stream, status_file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (status.fd < 0) return false;
  std::array<char, longest_status> buffer;
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got = ::read(status.fd, buffer.data() + filled, buffer.size() - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  std::string_view text(buffer.data(), filled);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line == "state: RUNNING") return true;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

// Capture streams end in "c" (pcm0c); playback streams (pcm0p) are not a microphone.
bool is_capture_stream(std::string_view name) {
  return name.size() > 4 && name.starts_with("pcm") && name.ends_with('c');
}

}  // namespace

MicrophoneProbe::MicrophoneProbe(std::filesystem::path asound_root) : root_(std::move(asound_root)) {}

// Folders are opened below the one before them, so no path is built or resolved twice. (Names from
// Folder::next end in a NUL, so they are passed on as they are.)
bool MicrophoneProbe::in_use() const {
  detail::Folder root = detail::Folder::open_at(AT_FDCWD, root_.c_str());
  if (!root) return false;
  for (std::string_view card = root.next(); !card.empty(); card = root.next()) {
    if (!card.starts_with("card")) continue;
    detail::Folder streams = detail::Folder::open_at(root.fd(), card.data());
    if (!streams) continue;
    for (std::string_view stream = streams.next(); !stream.empty(); stream = streams.next()) {
      if (!is_capture_stream(stream)) continue;
      detail::Folder substreams = detail::Folder::open_at(streams.fd(), stream.data());
      if (!substreams) continue;
      for (std::string_view substream = substreams.next(); !substream.empty(); substream = substreams.next()) {
        if (substream.starts_with("sub") && reports_running(substreams.fd(), substream)) return true;
      }
    }
  }
  return false;
}

}  // namespace tolvi::capture
