// One auto-pause poll's device probes. The camera probe runs over a generated process tree laid
// out as /proc shows it (500 processes of this user, 40 descriptors each: files, device nodes,
// sockets and pipes), once with a video node present that nobody holds (the whole walk, the probe's
// worst case) and once with no video node at all (the common desktop without a camera). The same
// probes also run over this machine's real /proc, and the microphone probe over a generated
// /proc/asound of two cards. Unless told otherwise on the command line, every benchmark is repeated
// and reported by its median over the repetitions.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/capture/probes.hpp"

namespace {

namespace fs = std::filesystem;
using tolvi::capture::CameraProbe;
using tolvi::capture::MicrophoneProbe;

constexpr int processes = 500;
constexpr int descriptors = 40;

class Tree {
 public:
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "tolvi-capture-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    root_ = pattern;
    for (const char* node : {"null", "zero", "urandom", "tty", "dri/card0", "snd/controlC0"}) touch(dev() / node);
    touch(empty_dev() / "null");
    for (const char* file : {"home/.local/state/log.txt", "home/.cache/data.db", "usr/lib/libc.so.6"})
      touch(root_ / file);
    for (int pid = 1000; pid < 1000 + processes; ++pid) {
      const fs::path fds = proc() / std::to_string(pid) / "fd";
      fs::create_directories(fds);
      for (int fd = 0; fd < descriptors; ++fd) fs::create_symlink(target(pid, fd), fds / std::to_string(fd));
    }
    fs::create_directories(proc() / "self");
    for (int card = 0; card < 2; ++card) {
      for (const char* stream : {"pcm0p/sub0", "pcm0c/sub0", "pcm0c/sub1", "pcm1p/sub0"}) {
        const fs::path status = asound() / fmt::format("card{}", card) / stream / "status";
        fs::create_directories(status.parent_path());
        std::ofstream(status) << "closed\n";
      }
    }
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path proc() const { return root_ / "proc"; }
  fs::path dev() const { return root_ / "dev"; }
  fs::path empty_dev() const { return root_ / "dev-without-video"; }
  fs::path asound() const { return root_ / "asound"; }

  // A node nobody holds, so the probe has to look at every descriptor.
  void add_video_node() { touch(dev() / "video0"); }

 private:
  static void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream{file};
  }

  std::string target(int pid, int fd) const {
    switch (fd % 8) {
      case 0: return (dev() / "null").string();
      case 1: return (dev() / (fd % 16 == 1 ? "tty" : "urandom")).string();
      case 2: return (root_ / "home/.local/state/log.txt").string();
      case 3: return (dev() / (fd % 16 == 3 ? "dri/card0" : "snd/controlC0")).string();
      case 4: return (root_ / "usr/lib/libc.so.6").string();
      case 5: return fmt::format("pipe:[{}]", pid * 100 + fd);
      case 6: return "anon_inode:[eventfd]";
      default: return fmt::format("socket:[{}]", pid * 100 + fd);
    }
  }

  fs::path root_;
};

Tree& tree() {
  static Tree instance;
  return instance;
}

void BM_CameraNoVideoNode(benchmark::State& state) {
  const CameraProbe probe(tree().proc(), tree().empty_dev());
  for (auto _ : state) benchmark::DoNotOptimize(probe.in_use());
}

void BM_CameraVideoNodeNobodyHolds(benchmark::State& state) {
  tree().add_video_node();
  const CameraProbe probe(tree().proc(), tree().dev());
  for (auto _ : state) benchmark::DoNotOptimize(probe.in_use());
}

// This machine's processes; the fake node folder has a video node, so the walk is complete.
void BM_CameraRealProcWalk(benchmark::State& state) {
  tree().add_video_node();
  const CameraProbe probe("/proc", tree().dev());
  for (auto _ : state) benchmark::DoNotOptimize(probe.in_use());
}

void BM_CameraRealSystem(benchmark::State& state) {
  const CameraProbe probe;
  for (auto _ : state) benchmark::DoNotOptimize(probe.in_use());
}

void BM_MicrophoneTwoCards(benchmark::State& state) {
  const MicrophoneProbe probe(tree().asound());
  for (auto _ : state) benchmark::DoNotOptimize(probe.in_use());
}

void repeated(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_CameraNoVideoNode)->Apply(repeated);
BENCHMARK(BM_CameraVideoNodeNobodyHolds)->Apply(repeated);
BENCHMARK(BM_CameraRealProcWalk)->Apply(repeated);
BENCHMARK(BM_CameraRealSystem)->Apply(repeated);
BENCHMARK(BM_MicrophoneTwoCards)->Apply(repeated);

}  // namespace

BENCHMARK_MAIN();
