#include <sstream>
#include <string>

#include "platform/capture/detail/entries.hpp"
#include "platform/capture/probes.hpp"
#include "platform/fs/files.hpp"

namespace tolvi::capture {
namespace {

bool reports_running(const std::filesystem::path& status_file) {
  auto text = fs::read_text(status_file);
  if (!text) return false;
  std::istringstream status(*text);
  std::string line;
  while (std::getline(status, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line == "state: RUNNING") return true;
  }
  return false;
}

// Capture streams end in "c" (pcm0c); playback streams (pcm0p) are not a microphone.
bool is_capture_stream(const std::string& name) {
  return name.size() > 4 && name.starts_with("pcm") && name.ends_with('c');
}

}  // namespace

MicrophoneProbe::MicrophoneProbe(std::filesystem::path asound_root) : root_(std::move(asound_root)) {}

bool MicrophoneProbe::in_use() const {
  for (const std::string& card : detail::entry_names(root_)) {
    if (!card.starts_with("card")) continue;
    for (const std::string& stream : detail::entry_names(root_ / card)) {
      if (!is_capture_stream(stream)) continue;
      for (const std::string& substream : detail::entry_names(root_ / card / stream)) {
        if (substream.starts_with("sub") && reports_running(root_ / card / stream / substream / "status")) return true;
      }
    }
  }
  return false;
}

}  // namespace tolvi::capture
