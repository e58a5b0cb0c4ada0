#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/capture/probes.hpp"
#include "tests/support/temp_dir.hpp"

namespace tolvi::capture {
namespace {

namespace fs = std::filesystem;

constexpr const char* running_status =
    "state: RUNNING\nowner_pid   : 4242\ntrigger_time: 1234.5\ntstamp      : 1240.0\ndelay       : 512\n";

// Fixture folders laid out as /proc/asound, /proc and /dev show them.
class Probes : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(asound());
    fs::create_directories(proc());
  }

  fs::path asound() const { return root_ / "asound"; }
  fs::path proc() const { return root_ / "proc"; }
  fs::path dev() const { return root_ / "dev"; }

  void status(const std::string& substream, const std::string& text) {
    const fs::path file = asound() / substream / "status";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // A file standing for a device node below the fixture's node folder.
  void node(const std::string& name) {
    fs::create_directories((dev() / name).parent_path());
    std::ofstream(dev() / name) << "";
  }
  void holds(const std::string& pid, const std::string& fd, const fs::path& target) {
    fs::create_directories(proc() / pid / "fd");
    fs::create_symlink(target, proc() / pid / "fd" / fd);
  }
  bool microphone() const { return MicrophoneProbe(asound()).in_use(); }
  bool camera(uid_t user = ::getuid()) const { return CameraProbe(proc(), dev(), user).in_use(); }

  testing::TempDir temp_{"tolvi-capture"};
  const fs::path& root_ = temp_.path();
};

TEST_F(Probes, MicrophoneInUseWhileACaptureSubstreamRuns) {
  status("card0/pcm0c/sub0", "closed\n");
  status("card0/pcm0p/sub0", running_status);  // playback, not the microphone
  status("card1/pcm0c/sub0", "state: PREPARED\nowner_pid   : 4242\n");
  EXPECT_FALSE(microphone());

  status("card1/pcm1c/sub1", running_status);
  EXPECT_TRUE(microphone());
}

TEST_F(Probes, MicrophoneUnreadableCountsAsNotInUse) {
  EXPECT_FALSE(MicrophoneProbe(root_ / "absent").in_use());
  fs::create_directories(asound() / "card0/pcm0c/sub0/status");  // a folder where the file should be
  std::ofstream(asound() / "card1") << running_status;           // a file where the card folder should be
  EXPECT_FALSE(microphone());
}

TEST_F(Probes, CameraInUseWhileAProcessOfTheUserHoldsAVideoNode) {
  node("video0");
  node("video1");
  node("null");
  holds("100", "0", dev() / "null");
  holds("100", "3", "socket:[12345]");
  holds("100", "4", root_ / "video0");  // a file of that name elsewhere
  node("v4l/video2");                   // not a video node of the folder itself
  holds("100", "5", dev() / "v4l/video2");
  EXPECT_FALSE(camera());

  holds("2024", "17", dev() / "video1");
  EXPECT_TRUE(camera());
  EXPECT_TRUE(CameraProbe(proc(), dev().string() + "/", ::getuid()).in_use());
  EXPECT_FALSE(camera(::getuid() + 1));  // another user's process
}

TEST_F(Probes, CameraWithoutVideoNodesLooksAtNoProcess) {
  node("null");
  holds("100", "3", dev() / "null");
  holds("100", "4", root_ / "video0");
  std::ofstream(root_ / "video0") << "";
  EXPECT_FALSE(camera());
  EXPECT_FALSE(CameraProbe(proc(), root_ / "absent").in_use());
}

TEST_F(Probes, CameraLooksOnlyAtProcessFolders) {
  node("video0");
  holds("self", "3", dev() / "video0");
  holds("net", "3", dev() / "video0");
  std::ofstream(proc() / "77") << "not a folder";
  fs::create_directories(proc() / "78");  // a process without a visible fd folder
  EXPECT_FALSE(camera());
  EXPECT_FALSE(CameraProbe(root_ / "absent", dev()).in_use());
}

// The kernel's own /proc: this test process holds the node open.
TEST_F(Probes, CameraSeesADescriptorOfARealProcess) {
  node("video0");
  const CameraProbe probe("/proc", dev());
  EXPECT_FALSE(probe.in_use());
  std::ifstream held(dev() / "video0");
  ASSERT_TRUE(held.is_open());
  EXPECT_TRUE(probe.in_use());
}

// A holder that reached the device through another node of the same device number counts.
TEST_F(Probes, CameraCountsTheSameDeviceThroughAnotherNode) {
  fs::create_directories(dev());
  fs::create_symlink("/dev/null", dev() / "video0");  // stat'ed through: character device 1:3
  const fs::path copy = root_ / "copy-of-null";
  if (::mknod(copy.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device node here";
  holds("100", "3", copy);
  EXPECT_TRUE(camera());
}

}  // namespace
}  // namespace tolvi::capture
