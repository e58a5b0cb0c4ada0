#pragma once
// Whether the microphone or a camera is in use right now, read from what the kernel shows of the
// sound and video devices. Each call looks afresh; it reads a few small files and returns quickly.
// Anything that cannot be read (a folder missing, a process that ended meanwhile, another user's
// process) counts as not in use; nothing throws. Safe to call from any thread.
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>

namespace tolvi::capture {

// In use while an ALSA capture substream reports "state: RUNNING" in
// <asound root>/card*/pcm*c/sub*/status.
class MicrophoneProbe {
 public:
  explicit MicrophoneProbe(std::filesystem::path asound_root = "/proc/asound");
  bool in_use() const;

 private:
  std::filesystem::path root_;
};

// In use while a process of `user` holds a video node (<dev root>/video*) open, as its
// <proc root>/<pid>/fd entries show: an entry counts when it is that node, or a character device
// with the node's device number. Without a video node nothing is walked. The walk stops at the
// first holder.
class CameraProbe {
 public:
  explicit CameraProbe(std::filesystem::path proc_root = "/proc", std::filesystem::path dev_root = "/dev",
                       uid_t user = ::getuid());
  bool in_use() const;

 private:
  std::filesystem::path proc_root_;
  std::filesystem::path dev_root_;
  uid_t user_;
};

}  // namespace tolvi::capture
